#!/usr/bin/env bash
# Builds the Debian package build/package/nuravo_<version>_<arch>.deb (CPack;
# install it with `apt-get install ./build/package/nuravo_*.deb`). Where the
# screen catalogue is built (builds with tests), it also draws the pictures
# the software-centre entry lists into build/package/screenshots/, to be
# published in the web site's screenshots/ folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${NURAVO_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh" nuravo nuravo_icons

if ninja -C "$build" -t targets all 2>/dev/null | grep '^nuravo_screens:' >/dev/null; then
    cmake --build "$build" -j "${NURAVO_JOBS:-$(nproc)}" --target nuravo_screens
    rm -rf "$build/package/screenshots"
    mkdir -p "$build/package/screenshots"
    while read -r file screen; do
        [[ -n $file ]] || continue
        # The catalogue's place is Riyadh: its prayer times read right in its zone.
        TZ=Asia/Riyadh QT_QPA_PLATFORM=offscreen "$build/tools/screens/nuravo_screens" --screen "$screen" --lang ar \
            --theme light --size 1440x900 --out "$build/package/screenshots/$file" </dev/null
    done <"$build/desktop/screenshots.txt"
fi

cd "$build"
cpack -G DEB
ls -1 "$build"/package/nuravo_*.deb

#!/usr/bin/env bash
# Builds the Debian packages build-package/package/nuravo_<version>_<arch>.deb
# and nuravo-data_<version>_all.deb, the data it depends on (CPack; install
# them with `apt-get install ./build-package/package/nuravo*.deb`).
# The package is built in a folder of its own (NURAVO_PACKAGE_BUILD_DIR), with
# dpkg-buildflags' compiler and linker flags and only what it installs: no
# tests, benchmarks or screen catalogue.
#
# Usage: scripts/package.sh [--package-only]
#   With a web site (NURAVO_HOMEPAGE) and without the option it also builds
#   the screen catalogue in the development build (NURAVO_BUILD_DIR, default
#   build/) and draws the pictures the software-centre entry lists into
#   build-package/package/screenshots/, to be published in the site's
#   screenshots/ folder. Without a web site the entry lists none, so none
#   are drawn and no development build is made.
#   --package-only  the package alone: the screenshots of an earlier run stay
#                   where they are, and without one there are none.
#
# The package's Maintainer ("Name <address>") is NURAVO_MAINTAINER, or else
# DEBFULLNAME <DEBEMAIL>; the web site it names is NURAVO_HOMEPAGE (may be empty).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dev_build="${NURAVO_BUILD_DIR:-$root/build}"
build="${NURAVO_PACKAGE_BUILD_DIR:-$root/build-package}"
jobs="${NURAVO_JOBS:-$(nproc)}"

package_only=false
case "${1:-}" in
"") ;;
--package-only) package_only=true ;;
*)
    sed -n '9,17p' "$0" >&2
    exit 2
    ;;
esac

maintainer="${NURAVO_MAINTAINER:-}"
if [[ -z $maintainer && -n ${DEBFULLNAME:-} && -n ${DEBEMAIL:-} ]]; then
    maintainer="$DEBFULLNAME <$DEBEMAIL>"
fi
if [[ -z $maintainer ]]; then
    echo "package.sh: set NURAVO_MAINTAINER='Name <address>' (or DEBFULLNAME and DEBEMAIL): the package names who answers for it" >&2
    exit 2
fi

# The Debian packages the build needs.
bash "$root/scripts/setup.sh" --deps-only

extra=()
# No base folder for ccache: it would name the sources by relative paths,
# which the prefix maps do not reach, and the debug information (and with it
# the build id) would depend on where the sources are.
command -v ccache >/dev/null &&
    extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER="env;CCACHE_BASEDIR=;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache")
if [[ ! -f "$build/build.ninja" ]] && [[ -z "${CXX:-}" ]] && command -v clang++-14 >/dev/null; then
    extra+=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
fi
# dpkg-buildflags gives the optimisation, debug and hardening flags; the build
# type adds only NDEBUG.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO=-DNDEBUG -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-DNDEBUG \
    -DNURAVO_DEB_BUILDFLAGS=ON -DNURAVO_BUILD_TESTS=OFF -DNURAVO_BUILD_BENCH=OFF \
    -DNURAVO_DEB_MAINTAINER="$maintainer" -DNURAVO_HOMEPAGE="${NURAVO_HOMEPAGE:-}" "${extra[@]}" >/dev/null
# Dated by the newest change log entry, as Debian builds are: the resources
# built into the program carry that date, not their files' times, so the
# package builds to the same bytes from any checkout.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$build/desktop/changelog" -STimestamp)}"
export SOURCE_DATE_EPOCH
cmake --build "$build" -j "$jobs" --target nuravo_installed

if ! $package_only && [[ -z ${NURAVO_HOMEPAGE:-} ]]; then
    echo "package.sh: no screenshots: without a web site (NURAVO_HOMEPAGE) the software-centre entry lists none"
elif ! $package_only; then
    NURAVO_JOBS="$jobs" NURAVO_BUILD_DIR="$dev_build" bash "$root/scripts/setup.sh" nuravo_screens
    rm -rf "$build/package/screenshots"
    mkdir -p "$build/package/screenshots"
    while read -r file screen; do
        [[ -n $file ]] || continue
        # The catalogue's place is Riyadh: its prayer times read right in its zone.
        TZ=Asia/Riyadh QT_QPA_PLATFORM=offscreen "$dev_build/tools/screens/nuravo_screens" --screen "$screen" --lang ar \
            --theme light --size 1440x900 --out "$build/package/screenshots/$file" </dev/null
    done <"$build/desktop/screenshots.txt"
elif [[ -d $build/package/screenshots ]]; then
    echo "package.sh: keeping the screenshots of an earlier run in $build/package/screenshots"
else
    echo "package.sh: no screenshots (run without --package-only to draw them)"
fi

cd "$build"
cpack -G DEB
ls -1 "$build"/package/nuravo_*.deb "$build"/package/nuravo-data_*.deb

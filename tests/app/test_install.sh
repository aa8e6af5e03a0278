#!/usr/bin/env bash
# Installs the build (nothing is rebuilt) into a scratch DESTDIR under the
# prefix /usr, checks the layout, its split into the program's and the data's
# packages, the desktop metadata and the manual page, and starts the
# installed program.
# Usage: test_install.sh <build folder> <version> <desktop id>
set -euo pipefail
build=$(cd "$1" && pwd) version=$2 id=$3
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$dest/install.log" || {
    cat "$dest/install.log" >&2
    fail "cmake --install"
}
usr=$dest/usr
cd "$usr"

# What must be there.
expected=(
    bin/nuravo
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    share/doc/nuravo/LICENSE
    share/doc/nuravo/README.md
    share/doc/nuravo/copyright
    share/doc/nuravo/changelog.gz
    share/doc/nuravo-data/copyright
    share/doc/nuravo-data/changelog.gz
    share/man/man1/nuravo.1.gz
    share/doc/nuravo/licenses/quran-json/quran-json-CC-BY-SA-4.0.txt
    share/doc/nuravo/licenses/tanzil-simple/TANZIL-TERMS.txt
    share/doc/nuravo/licenses/digitalkhatt-lines/LICENSE
    share/doc/nuravo/licenses/font-awesome/FontAwesome-OFL-1.1.txt
    share/nuravo/packages/surafolio/assets/jsons/quranV4.json.gz
    share/nuravo/packages/surafolio/assets/fonts/quran_fonts_qfc4/QCF4001_COLOR-Regular.ttf.gz
    share/nuravo/packages/surafolio/assets/fonts/quran_fonts_qfc4/QCF4604_COLOR-Regular.ttf.gz
)
for f in "${expected[@]}"; do
    [[ -s $f ]] || fail "missing or empty: /usr/$f"
done
[[ -x bin/nuravo ]] || fail "bin/nuravo is not executable"

# Every licence the credits table names is in the documentation, each once.
licences=$(find share/doc/nuravo/licenses -type f | wc -l)
((licences >= 10)) || fail "only $licences licence files under share/doc/nuravo/licenses"
twice=$(find share/doc/nuravo/licenses -type f -exec sha256sum {} + | sort | uniq -w64 -D | cut -c67-)
[[ -z $twice ]] || fail "the same licence installed more than once: $twice"

# The bitmaps are PNGs of their folder's size.
for size in 16 22 24 32 48 64 128 256; do
    png="share/icons/hicolor/${size}x${size}/apps/$id.png"
    [[ -f $png ]] || fail "missing: /usr/$png"
    python3 - "$png" "$size" <<'EOF' || fail "not a ${size}x${size} PNG: /usr/$png"
import struct, sys
data = open(sys.argv[1], 'rb').read(24)
size = int(sys.argv[2])
assert data[:8] == b'\x89PNG\r\n\x1a\n' and data[12:16] == b'IHDR'
assert struct.unpack('>II', data[16:24]) == (size, size)
EOF
done

# Nothing else: no test programs, libraries or headers of the build.
stray=$(find . -type f | grep -vE '^\./(bin/nuravo|share/(nuravo|doc/nuravo(-data)?|icons/hicolor|applications|metainfo)/.*|share/man/man1/nuravo\.1\.gz|share/lintian/overrides/nuravo(-data)?)$' || true)
[[ -z $stray ]] || fail "unexpected files installed: $stray"

# Two packages: the data that is the same on every architecture, and the rest.
# Together they hold every installed file: one outside both would be in no package.
for component in program data; do
    DESTDIR="$dest/$component" cmake --install "$build" --prefix /usr --component "$component" >/dev/null ||
        fail "cmake --install --component $component"
done
in_data=$(cd "$dest/data/usr" && find . -type f | sort)
in_program=$(cd "$dest/program/usr" && find . -type f | sort)
[[ $(printf '%s\n%s\n' "$in_data" "$in_program" | sort) == "$(find . -type f | sort)" ]] ||
    fail "the program's and the data's packages do not hold every installed file once"
! grep -vE '^\./share/(nuravo/|doc/nuravo-data/|lintian/overrides/nuravo-data$)' <<<"$in_data" ||
    fail "the data's package holds more than the data"
! grep -E '^\./share/nuravo/' <<<"$in_program" || fail "the program's package holds the data"

# The installed program does not point into the build tree for its libraries.
if readelf -d bin/nuravo | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "bin/nuravo keeps a library path into the build tree"
fi

# The menu entry names the installed program, icon and window class.
desktop="share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
grep -qx "Exec=nuravo" "$desktop" || fail "Exec is not the installed nuravo"
grep -qx "Icon=$id" "$desktop" || fail "Icon is not $id"
grep -qx "StartupWMClass=Nuravo" "$desktop" || fail "StartupWMClass is not the window's class"
for key in Name GenericName Comment; do
    grep -q "^$key=" "$desktop" && grep -q "^$key\[ar\]=" "$desktop" || fail "$key needs English and Arabic"
done

# The software-centre entry, with the menu entry and the icons beside it.
appstreamcli validate --pedantic --no-net "share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli validate share/metainfo/$id.metainfo.xml"
grep -qF "<release version=\"$version\"" "share/metainfo/$id.metainfo.xml" ||
    fail "the software-centre entry's release is not $version"
metainfo="share/metainfo/$id.metainfo.xml"
grep -qF '<content_rating type="oars-1.1">' "$metainfo" || fail "the software-centre entry has no content rating"
# The icon sizes above and no others; the web site and its pictures only where one is set.
sizes=$(find share/icons/hicolor -name "$id.png" | sed -E 's|.*/([0-9]+)x[0-9]+/.*|\1|' | sort -n | xargs)
[[ $sizes == "16 22 24 32 48 64 128 256" ]] || fail "icon sizes installed: $sizes"
homepage=$(sed -n 's/^NURAVO_HOMEPAGE:STRING=//p' "$build/CMakeCache.txt")
if [[ -z $homepage ]]; then
    ! grep -qE '<url |<screenshots>' "$metainfo" || fail "a web site or screenshots named while none is set"
else
    grep -qF "<url type=\"homepage\">$homepage</url>" "$metainfo" || fail "the web site $homepage is not named"
fi

# The manual page is the program's own help, and names every variable of the
# environment the program's own code reads.
manual=$(zcat share/man/man1/nuravo.1.gz | sed -E 's/\\f[BIRP]//g; s/\\-/-/g')
grep -q -- 'autostart' <<<"$manual" || fail "the manual page does not list --autostart"
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
variables=$(grep -rhoE '(qEnvironmentVariable(IsSet|IsEmpty)?|qgetenv|getenv)\("[A-Z0-9_]+"' "$source/src" "$source/packages" |
    sed -E 's/.*"([A-Z0-9_]+)"/\1/' | sort -u)
[[ -n $variables ]] || fail "no variable of the environment found in $source/src"
for variable in $variables; do
    grep -qw -- "$variable" <<<"$manual" || fail "the manual page does not name $variable"
done

# The installed program starts and tells its version.
out=$(QT_QPA_PLATFORM=offscreen HOME="$dest/home" XDG_RUNTIME_DIR="$dest/run" timeout 60 bin/nuravo --version) ||
    fail "bin/nuravo --version failed"
[[ $out == "Nuravo $version" ]] || fail "bin/nuravo --version said '$out', not 'Nuravo $version'"
echo "installed layout, menu entry, software-centre entry and nuravo $version: ok"

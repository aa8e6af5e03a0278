#!/bin/sh
# Rebuilds the mushaf data pack from the pinned sources, byte for byte the same each time.
# Usage: tools/datapack/build.sh [--tajweed classes.json] [--jobs N]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/quran-json" ] || [ ! -d "$here/node_modules/quran-meta" ]; then
    # data packages only: no install script of theirs runs
    (cd "$here" && npm ci --ignore-scripts --no-audit --no-fund)
fi
# Debian's python3 carries fontTools and the HarfBuzz binding.
exec /usr/bin/python3 "$here/build_pack.py" "$@"

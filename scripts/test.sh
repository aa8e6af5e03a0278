#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test offscreen.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
cd "${NURAVO_BUILD_DIR:-$root/build}"
ctest --output-on-failure --timeout 600 -j "${NURAVO_JOBS:-$(nproc)}" "$@"

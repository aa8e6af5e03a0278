#!/usr/bin/env bash
# Installs what is missing, builds and starts Nuravo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" nuravo
exec "${NURAVO_BUILD_DIR:-$root/build}/src/app/nuravo" "$@"

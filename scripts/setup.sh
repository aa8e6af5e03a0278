#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds.
# Usage: scripts/setup.sh [cmake target...]
#        scripts/setup.sh --deps-only    installs the missing packages, nothing more
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

missing=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done < scripts/deps.txt
# apt-get waits this long (seconds) for a package manager lock another program
# holds (an update running in the background), then says so plainly.
lock_wait="${NURAVO_APT_LOCK_WAIT:-600}"
apt_run() {
    local log status=0
    log="$(mktemp)"
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" \
        2> >(tee "$log" >&2) || status=$?
    wait
    if ((status)) && grep -qiE 'could not get lock|unable to (acquire|lock)' "$log"; then
        echo "setup.sh: another program (apt, dpkg, a software centre or an automatic update) still held" \
            "the package manager's lock after ${lock_wait} s; let it finish, then run this again" \
            "(NURAVO_APT_LOCK_WAIT sets the wait in seconds)." >&2
    fi
    rm -f "$log"
    return "$status"
}
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    apt_run update -qq
    apt_run install -y -qq "${missing[@]}"
fi

[[ "${1:-}" == --deps-only ]] && exit 0

build="${NURAVO_BUILD_DIR:-$root/build}"
jobs="${NURAVO_JOBS:-$(nproc)}"
if [[ ! -f "$build/build.ninja" ]]; then
    extra=()
    # CI needs no debug info: it roughly halves the build's compile and link time.
    [[ "${CI:-}" == "true" ]] && extra+=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
    # ccache can reuse objects built with a precompiled header only with this sloppiness.
    launcher="env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
    command -v ccache >/dev/null && extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher")
    # clang with the shared precompiled headers builds in well under half of
    # GCC's time here; CC/CXX choose another compiler.
    if [[ -z "${CXX:-}" ]] && command -v clang++-14 >/dev/null; then
        extra+=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
    fi
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
elif [[ -z "${CXX:-}" ]] && command -v clang++-14 >/dev/null &&
    ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
    echo "Note: $build builds with another compiler than CI's clang-14; remove it to switch." >&2
fi
cmake --build "$build" -j "$jobs" ${1:+--target "$@"}

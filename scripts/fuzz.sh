#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 (libFuzzer, ASan, UBSan) in their own
# build folder and runs each for a bounded time over a copy of its seed
# corpus, two at a time. Fails on any finding (the input that found it is
# kept under the run's folder as crash-*, leak-* or timeout-*).
#   FUZZ_TOTAL_SECONDS=180 (shared evenly among the targets)
#   FUZZ_SECONDS (per target, instead)   FUZZ_JOBS=2   FUZZ_TARGETS="fuzz_wav ..."
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${NURAVO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${FUZZ_JOBS:-2}"
targets=(${FUZZ_TARGETS:-fuzz_gzip_json fuzz_layout fuzz_page_font fuzz_wav fuzz_recordings fuzz_bookmarks
         fuzz_sync fuzz_voice_aliases fuzz_crash_scrub fuzz_tafsir fuzz_markup fuzz_audio_sources fuzz_zip
         fuzz_service_replies fuzz_quranenc_reply fuzz_wiki_extract})
# More targets share the same time rather than lengthening the run.
total="${FUZZ_TOTAL_SECONDS:-180}"
seconds="${FUZZ_SECONDS:-$(( total / ${#targets[@]} > 5 ? total / ${#targets[@]} : 5 ))}"

if [[ ! -f "$build/build.ninja" ]]; then
    extra=()
    launcher="env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
    command -v ccache >/dev/null && extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher")
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNURAVO_FUZZ=ON \
        -DNURAVO_BUILD_TESTS=OFF -DNURAVO_BUILD_BENCH=OFF \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${extra[@]}"
fi
cmake --build "$build" -j "${NURAVO_JOBS:-$(nproc)}" --target "${targets[@]}"

runs="$(mktemp -d "${TMPDIR:-/tmp}/nuravo-fuzz.XXXXXX")"
# The targets' own files (the caches and archives they write per input) go
# to memory where it can hold them: on a disk every input would wait for
# the flushes of the files it saves.
scratch=""
if [[ -d /dev/shm && -w /dev/shm ]]; then
    scratch="$(mktemp -d /dev/shm/nuravo-fuzz.XXXXXX)"
    trap 'rm -rf "$scratch"' EXIT
    export TMPDIR="$scratch"
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_one() {
    local t="$1" dir="$runs/$1"
    mkdir -p "$dir/corpus"
    cp -r "$root/tests/fuzz/corpus/$t/." "$dir/corpus/" 2>/dev/null || true
    # Inputs are capped at 64 KB; a run that hangs past 10 s on one input is a finding.
    if (cd "$dir" && "$build/tests/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=0 corpus >"$dir/log" 2>&1); then
        echo "ok    $t"
    else
        echo "FAIL  $t (log and input in $dir)"
        tail -n 40 "$dir/log"
        return 1
    fi
}
export -f run_one
export root build seconds runs
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
rm -rf "$runs"

#!/usr/bin/env bash
# A filter that matches no benchmark fails with its reason (it used to run
# nothing and say every goal was met); one that matches goes on to run, here
# finding its program not built and its goals not measured.
set -uo pipefail
bench="$1"
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
for only in '^NoSuchBenchmark$' 'BM_FarJum$'; do
    out="$(NURAVO_BUILD_DIR="$build" bash "$bench" --only "$only" 2>&1)"
    status=$?
    ((status != 0)) || fail "--only '$only' exited 0: $out"
    grep -q "every goal met" <<<"$out" && fail "--only '$only' said every goal was met"
    grep -q "matches no benchmark" <<<"$out" || fail "--only '$only' gave no reason: $out"
done
out="$(NURAVO_BUILD_DIR="$build" bash "$bench" --only '^BM_TextLoadCold$' 2>&1)"
status=$?
((status != 0)) || fail "a goal not measured passed: $out"
grep -q "not built: bench/surafolio_data/bench_surafolio_data" <<<"$out" || fail "the run was not tried: $out"
grep -q "text load, cold (ms).*not measured" <<<"$out" || fail "the goal was not reported: $out"
echo ok

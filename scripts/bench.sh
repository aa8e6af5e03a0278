#!/usr/bin/env bash
# Runs the benchmark programs pinned to the given cores, compares each figure
# with its goal (as a ratio to its anchor, measured in the same run, where
# there is one), prints a table and exits non-zero when a goal is missed.
# Timings are noisy on a busy machine: this is not part of the CI run.
#
# Usage: scripts/bench.sh [--cores 0,1] [--only REGEX] [--repetitions N] [--keep DIR]
#   --cores        the CPUs to pin to (taskset list); default 0,1
#   --only         run only the benchmarks whose name matches REGEX (e.g. Search)
#   --repetitions  runs of each benchmark; the median is compared (default 3)
#   --keep         where the JSON reports go (default: a temporary folder)
# Builds nothing: build first (scripts/setup.sh). The launch figures need a
# display; without one the script starts its own through xvfb-run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${NURAVO_BUILD_DIR:-$root/build}"
cores=0,1
only=""
reps=3
keep=""
while (($#)); do
    case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --repetitions) reps="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 2; }
out="${keep:-$(mktemp -d)}"
mkdir -p "$out"
[[ -z "$keep" ]] && trap 'rm -rf "$out"' EXIT

# One process per benchmark, so none inherits another's memory or caches:
# program, benchmark name, whether it needs a display, repetitions (0: --repetitions).
runs=(
    "bench/surafolio_views/bench_surafolio_views|BM_PagePaintFontReloaded|no|0"
    "bench/surafolio_views/bench_surafolio_views|BM_SideBySidePlainQt|no|0"
    "bench/surafolio_views/bench_surafolio_views|BM_Swipe20PagesCold|no|0"
    "bench/surafolio_views/bench_surafolio_views|BM_MemoryAfterAllPages|no|1"
    "bench/surafolio_data/bench_surafolio_data|BM_TextLoadCold|no|0"
    "bench/surafolio_data/bench_surafolio_data|BM_LayoutLoadCold|no|0"
    "bench/surafolio_ctrl/bench_surafolio_ctrl|BM_PhraseSearch|no|0"
    "bench/surafolio_audio/bench_surafolio_audio|BM_InterAyahSilence|no|1"
    "bench/location/bench_world_cities|BM_LoadWorldCities|no|0"
    "bench/location/bench_world_cities|BM_SearchWorldCities|no|0"
    "bench/app/bench_launch|BM_LaunchSplash|yes|1"
)

echo "cores: $cores   load before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for entry in "${runs[@]}"; do
    IFS='|' read -r prog bench display n <<<"$entry"
    [[ -n "$only" ]] && ! grep -Eq "$only" <<<"$bench" && continue
    exe="$build/$prog"
    if [[ ! -x "$exe" ]]; then
        echo "not built: $prog" >&2
        continue
    fi
    ((n > 0)) || n=$reps
    cmd=(taskset -c "$cores" "$exe" "--benchmark_filter=^$bench(/|\$)" "--benchmark_repetitions=$n"
        "--benchmark_out=$out/$bench.json" "--benchmark_out_format=json")
    echo "running $bench" >&2
    env=(QT_QPA_PLATFORM=offscreen)
    if [[ "$display" == yes ]]; then
        env=()
        if [[ -z "${DISPLAY:-}" ]]; then
            command -v xvfb-run >/dev/null || { echo "no display and no xvfb-run: $bench skipped" >&2; continue; }
            # The display server is pinned too: on a two-core machine it shares
            # those cores with the application, and the first frame waits on it.
            cmd=(taskset -c "$cores" xvfb-run -a -s "-screen 0 1920x1080x24" "${cmd[@]}")
        fi
    fi
    if ! env "${env[@]}" "${cmd[@]}" >"$out/$bench.stdout" 2>"$out/$bench.stderr"; then
        echo "$bench failed; its last lines:" >&2
        tail -5 "$out/$bench.stderr" >&2
        status=1
    fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out" "$only" <<'EOF' || status=1
import json, os, re, statistics, sys

out, only = sys.argv[1], sys.argv[2]
# figure, program, benchmark name, counter, "<=" or ">=", goal.
# A counter that is a ratio to an anchor measured in the same run says so in its figure.
checks = [
    ("page after its font reloaded, 1200x800 (x plain Qt text)", "bench_surafolio_views", "BM_PagePaintFontReloaded/1200/800", "ratio", "<=", 1.0),
    ("page after its font reloaded, 1920x1080 (x plain Qt text)", "bench_surafolio_views", "BM_PagePaintFontReloaded/1920/1080", "ratio", "<=", 1.0),
    ("prepared page paint, 1200x800 light (x plain Qt text)", "bench_surafolio_views", "BM_SideBySidePlainQt/1200/800/0", "ratio", "<=", 0.5),
    ("prepared page paint, 1920x1080 dark (x plain Qt text)", "bench_surafolio_views", "BM_SideBySidePlainQt/1920/1080/1", "ratio", "<=", 0.5),
    ("swipe of 20 pages from cold fonts, 1200x800 (dropped frames)", "bench_surafolio_views", "BM_Swipe20PagesCold/1200/800", "dropped_cpu", "<=", 0),
    ("swipe of 20 pages from cold fonts, 1920x1080 (dropped frames)", "bench_surafolio_views", "BM_Swipe20PagesCold/1920/1080", "dropped_cpu", "<=", 0),
    ("all 604 pages at 1920x1080, highest memory (MB)", "bench_surafolio_views", "BM_MemoryAfterAllPages", "rss_peak_mb", "<=", 200),
    ("text load, cold (ms)", "bench_surafolio_data", "BM_TextLoadCold", "real_ms", "<=", 80),
    ("layout load, cold (ms)", "bench_surafolio_data", "BM_LayoutLoadCold", "real_ms", "<=", 250),
    ("phrase search, worst query (x naive scan)", "bench_surafolio_ctrl", "BM_PhraseSearch", "worst_ratio", "<=", 0.5),
    ("gap between ayahs (ms)", "bench_surafolio_audio", "BM_InterAyahSilence", "longest_silence_ms", "<=", 10),
    ("world city table load (ms)", "bench_world_cities", "BM_LoadWorldCities", "real_ms", "<=", 100),
    ("city search, one query (ms)", "bench_world_cities", "BM_SearchWorldCities", "real_ms", "<=", 10),
    ("splash's first frame after process start (ms)", "bench_launch", "BM_LaunchSplash", "splash_first_frame_ms", "<=", 300),
    ("longest main-thread stall during the splash (ms)", "bench_launch", "BM_LaunchSplash", "splash_longest_stall_ms", "<=", 50),
]

rows_all = []
for name in os.listdir(out):
    path = os.path.join(out, name)
    if name.endswith(".json") and os.path.getsize(path) > 0:
        with open(path) as f:
            rows_all += json.load(f).get("benchmarks", [])

def value(prog, bench, counter):
    rows = [b for b in rows_all if b.get("run_type") == "iteration"
            and re.sub(r"/(repeats|iterations|manual_time|process_time|real_time).*$", "", b["name"]) == bench]
    if not rows:
        return None
    if counter == "real_ms":
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}
        vals = [b["real_time"] * scale[b.get("time_unit", "ns")] for b in rows]
    else:
        vals = [b[counter] for b in rows if counter in b]
    return statistics.median(vals) if vals else None

missed = 0
width = max(len(c[0]) for c in checks)
print()
print(f"{'figure':<{width}}  {'goal':>10}  {'measured':>10}  result")
for figure, prog, bench, counter, op, goal in checks:
    if only and not re.search(only, bench):
        continue
    v = value(prog, bench, counter)
    if v is None:
        print(f"{figure:<{width}}  {op + ' ' + format(goal, 'g'):>10}  {'-':>10}  not measured")
        missed += 1
        continue
    ok = v <= goal if op == "<=" else v >= goal
    missed += not ok
    print(f"{figure:<{width}}  {op + ' ' + format(goal, 'g'):>10}  {v:>10.3g}  {'met' if ok else 'MISSED'}")
print()
print(f"{missed} goal(s) missed" if missed else "every goal met")
sys.exit(1 if missed else 0)
EOF
exit $status

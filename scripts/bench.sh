#!/usr/bin/env bash
# Runs the benchmark programs pinned to the given cores, compares each figure
# with its goal (as a ratio to its anchor, measured in the same run, where
# there is one), prints a table and exits non-zero when a goal is missed.
# Timings are noisy on a busy machine: this is not part of the CI run.
#
# Usage: scripts/bench.sh [--cores 0,1] [--only REGEX] [--repetitions N] [--keep DIR]
#   --cores        the CPUs to pin to (taskset list); default 0,1
#   --only         run only the benchmarks whose name matches REGEX (e.g. Search)
#   --repetitions  runs of each benchmark (default 3); a figure is the median
#                  of its runs, or the worst where a cold start is what counts
#   --keep         where the JSON reports go (default: a temporary folder)
# Builds nothing: build first (scripts/setup.sh). Every process gets a home
# and cache folders of its own under the report folder. The launch and
# reading figures need a display; without one the script starts its own
# through xvfb-run.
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
    -h | --help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 2; }
out="${keep:-$(mktemp -d)}"
mkdir -p "$out"
[[ -z "$keep" ]] && trap 'rm -rf "$out"' EXIT

# program | benchmark (a filter: name and arguments) | needs a display | runs (0: --repetitions) | process
# process "fresh": every run is a process of its own, started with empty
# caches, as the first start of the day is; "warm": the runs share one
# process, whose caches the benchmark fills as the application would.
runs=(
    "bench/surafolio_views/bench_surafolio_views|BM_PagePaintFontReloaded|no|0|warm"
    "bench/surafolio_views/bench_surafolio_views|BM_PageNeverDrawn/1200/800|no|0|fresh"
    "bench/surafolio_views/bench_surafolio_views|BM_PageNeverDrawn/1920/1080|no|0|fresh"
    "bench/surafolio_views/bench_surafolio_views|BM_FarJump/1200/800/0|no|0|fresh"
    "bench/surafolio_views/bench_surafolio_views|BM_FarJump/1200/800/1|no|0|fresh"
    "bench/surafolio_views/bench_surafolio_views|BM_FarJump/1920/1080/0|no|0|fresh"
    "bench/surafolio_views/bench_surafolio_views|BM_FarJump/1920/1080/1|no|0|fresh"
    "bench/surafolio_views/bench_surafolio_views|BM_SideBySidePlainQt|no|0|warm"
    "bench/surafolio_views/bench_surafolio_views|BM_Swipe20PagesCold/1200/800|no|0|fresh"
    "bench/surafolio_views/bench_surafolio_views|BM_Swipe20PagesCold/1920/1080|no|0|fresh"
    "bench/surafolio_views/bench_surafolio_views|BM_MemoryAfterAllPages|no|1|warm"
    "bench/surafolio_data/bench_surafolio_data|BM_TextLoadCold|no|0|warm"
    "bench/surafolio_data/bench_surafolio_data|BM_LayoutLoadCold|no|0|warm"
    "bench/surafolio_ctrl/bench_surafolio_ctrl|BM_PhraseSearch|no|0|warm"
    "bench/surafolio_ctrl/bench_surafolio_ctrl|BM_BookmarkChange/10000|no|1|warm"
    "bench/recordings/bench_recordings|BM_RecordingChange/10000|no|1|warm"
    "bench/memorization/bench_difficult_ayahs|BM_DifficultAyahChange/6235|no|1|warm"
    "bench/lists/bench_lists|BM_DuaJournalChange/10000|no|1|warm"
    "bench/lists/bench_lists|BM_DuaAmeen/10000|no|1|warm"
    "bench/lists/bench_lists|BM_FastingDayToggle/10000|no|1|warm"
    "bench/lists/bench_lists|BM_HadithFavoriteToggle/10000|no|1|warm"
    "bench/lists/bench_list_screens|BM_RecordingsScreen/10000/1200/800|no|0|warm"
    "bench/lists/bench_list_screens|BM_RecordingsScreen/10000/420/860|no|0|warm"
    "bench/lists/bench_list_screens|BM_DuaJournalScreen/10000/1200/800|no|0|warm"
    "bench/lists/bench_list_screens|BM_DuaJournalScreen/10000/420/860|no|0|warm"
    "bench/lists/bench_list_screens|BM_DuaWallScreen/10000/1200/800|no|0|warm"
    "bench/lists/bench_list_screens|BM_DuaWallScreen/10000/420/860|no|0|warm"
    "bench/lists/bench_list_screens|BM_KnowledgeArticle/150000/1200/800|no|0|warm"
    "bench/lists/bench_list_screens|BM_KnowledgeArticle/150000/420/860|no|0|warm"
    "bench/surafolio_audio/bench_surafolio_audio|BM_InterAyahSilence|no|1|warm"
    "bench/location/bench_world_cities|BM_LoadWorldCities|no|0|warm"
    "bench/location/bench_world_cities|BM_SearchWorldCities|no|0|warm"
    "bench/app/bench_launch|BM_LaunchSplash|yes|1|warm"
    "bench/app/bench_launch|BM_LaunchToFirstMushafPage/0|yes|1|warm"
    "bench/app/bench_launch|BM_LaunchToFirstMushafPage/1|yes|1|warm"
    "bench/app/bench_launch|BM_ReadingMemory|yes|1|warm"
)

load() { cut -d' ' -f1 /proc/loadavg; }
echo "cores: $cores   load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# A filter that matches no benchmark is a mistake, not a run with every goal met.
if [[ -n "$only" ]]; then
    matched=0
    for entry in "${runs[@]}"; do
        IFS='|' read -r _ bench _ <<<"$entry"
        grep -Eq -- "$only" <<<"$bench" && matched=1
    done
    if ((!matched)); then
        echo "--only '$only' matches no benchmark" >&2
        exit 2
    fi
fi
status=0
n_proc=0
for entry in "${runs[@]}"; do
    IFS='|' read -r prog bench display n process <<<"$entry"
    [[ -n "$only" ]] && ! grep -Eq -- "$only" <<<"$bench" && continue
    exe="$build/$prog"
    if [[ ! -x "$exe" ]]; then
        echo "not built: $prog" >&2
        continue
    fi
    ((n > 0)) || n=$reps
    # Fresh: n processes of one run each; warm: one process of n runs.
    procs=1 per=$n
    [[ "$process" == fresh ]] && procs=$n per=1
    tag="${bench//\//_}"
    for ((i = 1; i <= procs; i++)); do
        n_proc=$((n_proc + 1))
        home="$out/home/$n_proc"
        mkdir -p "$home"/{data,config,cache,runtime}
        chmod 700 "$home/runtime"
        report="$out/$tag.$i.json"
        cmd=(taskset -c "$cores" "$exe" "--benchmark_filter=^$bench(/|\$)" "--benchmark_repetitions=$per"
            "--benchmark_out=$report" "--benchmark_out_format=json")
        env=(HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
            XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" QT_LOGGING_RULES="*=false")
        [[ "$display" == no ]] && env+=(QT_QPA_PLATFORM=offscreen)
        if [[ "$display" == yes && -z "${DISPLAY:-}" ]]; then
            command -v xvfb-run >/dev/null || { echo "no display and no xvfb-run: $bench skipped" >&2; continue 2; }
            # The display server is pinned too: on a two-core machine it shares
            # those cores with the application, and every frame waits on it.
            cmd=(taskset -c "$cores" xvfb-run -a -s "-screen 0 1920x1080x24" "${cmd[@]}")
        fi
        echo "running $bench ($i of $procs, load $(load))" >&2
        echo "$(load)" >"$report.load"
        if ! env "${env[@]}" "${cmd[@]}" >"$out/$tag.$i.stdout" 2>"$out/$tag.$i.stderr"; then
            echo "$bench failed; its last lines:" >&2
            tail -5 "$out/$tag.$i.stderr" >&2
            status=1
        fi
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out" "$only" <<'EOF' || status=1
import json, os, re, statistics, sys

out, only = sys.argv[1], sys.argv[2]
FRAME_MS = 1000 / 60
# figure, benchmark (name and arguments), counter, "<=" or ">=", goal, "median" or "worst".
# A counter that is a ratio to an anchor measured in the same run says so in its figure.
checks = [
    ("page whose font is not loaded, request to painted, 1200x800 (x plain Qt text)", "BM_PagePaintFontReloaded/1200/800", "ratio", "<=", 3.5, "median"),
    ("page whose font is not loaded, request to painted, 1920x1080 (x plain Qt text)", "BM_PagePaintFontReloaded/1920/1080", "ratio", "<=", 3.5, "median"),
    ("page never drawn, request to painted, 1200x800 (x plain Qt text)", "BM_PageNeverDrawn/1200/800", "ratio", "<=", 3.5, "worst"),
    ("page never drawn, request to painted, 1920x1080 (x plain Qt text)", "BM_PageNeverDrawn/1920/1080", "ratio", "<=", 3.5, "worst"),
    ("page never drawn, request to painted, 1200x800 (ms)", "BM_PageNeverDrawn/1200/800", "views_ms", "<=", FRAME_MS, "worst"),
    ("page never drawn, request to painted, 1920x1080 (ms)", "BM_PageNeverDrawn/1920/1080", "views_ms", "<=", FRAME_MS, "worst"),
    ("far jump, frames without the asked-for page's words, pages, 1200x800", "BM_FarJump/1200/800/0", "blank_frames", "<=", 0, "worst"),
    ("far jump, frames without the asked-for page's words, hand-scrolled list, 1200x800", "BM_FarJump/1200/800/1", "blank_frames", "<=", 0, "worst"),
    ("far jump, frames without the asked-for page's words, pages, 1920x1080", "BM_FarJump/1920/1080/0", "blank_frames", "<=", 0, "worst"),
    ("far jump, frames without the asked-for page's words, hand-scrolled list, 1920x1080", "BM_FarJump/1920/1080/1", "blank_frames", "<=", 0, "worst"),
    ("prepared page paint, 1200x800 light (x plain Qt text)", "BM_SideBySidePlainQt/1200/800/0", "ratio", "<=", 0.5, "median"),
    ("prepared page paint, 1920x1080 dark (x plain Qt text)", "BM_SideBySidePlainQt/1920/1080/1", "ratio", "<=", 0.5, "median"),
    ("first swipe of 20 pages in a fresh process, 1200x800 (dropped frames)", "BM_Swipe20PagesCold/1200/800", "dropped", "<=", 0, "worst"),
    ("first swipe of 20 pages in a fresh process, 1920x1080 (dropped frames)", "BM_Swipe20PagesCold/1920/1080", "dropped", "<=", 0, "worst"),
    ("all 604 pages at 1920x1080, highest memory (MB)", "BM_MemoryAfterAllPages", "rss_peak_mb", "<=", 200, "worst"),
    ("text load, cold (ms)", "BM_TextLoadCold", "real_ms", "<=", 80, "median"),
    ("layout load, cold (ms)", "BM_LayoutLoadCold", "real_ms", "<=", 250, "median"),
    ("phrase search, worst query (x naive scan)", "BM_PhraseSearch", "worst_ratio", "<=", 0.5, "median"),
    ("one bookmark saved, 10,000 held (ms)", "BM_BookmarkChange/10000", "save_ms", "<=", 2, "worst"),
    ("one bookmark removed, 10,000 held (ms)", "BM_BookmarkChange/10000", "remove_ms", "<=", 2, "worst"),
    ("one recording added, 10,000 held (ms)", "BM_RecordingChange/10000", "add_ms", "<=", 2, "worst"),
    ("one recording removed, 10,000 held (ms)", "BM_RecordingChange/10000", "remove_ms", "<=", 2, "worst"),
    ("one difficult ayah added, every other ayah held (ms)", "BM_DifficultAyahChange/6235", "add_ms", "<=", 2, "worst"),
    ("one difficult ayah reviewed, every other ayah held (ms)", "BM_DifficultAyahChange/6235", "review_ms", "<=", 2, "worst"),
    ("one difficult ayah removed, every other ayah held (ms)", "BM_DifficultAyahChange/6235", "remove_ms", "<=", 2, "worst"),
    ("one du'a added to the journal, 10,000 held (ms)", "BM_DuaJournalChange/10000", "add_ms", "<=", 2, "worst"),
    ("one du'a marked answered, 10,000 held (ms)", "BM_DuaJournalChange/10000", "toggle_ms", "<=", 2, "worst"),
    ("one du'a removed from the journal, 10,000 held (ms)", "BM_DuaJournalChange/10000", "remove_ms", "<=", 2, "worst"),
    ("one journal removal undone, 10,000 held (ms)", "BM_DuaJournalChange/10000", "undo_ms", "<=", 2, "worst"),
    ("one ameen kept, 10,000 held (ms)", "BM_DuaAmeen/10000", "ameen_ms", "<=", 2, "worst"),
    ("one fasted day marked, 10,000 held (ms)", "BM_FastingDayToggle/10000", "mark_ms", "<=", 2, "worst"),
    ("one fasted day unmarked, 10,000 held (ms)", "BM_FastingDayToggle/10000", "unmark_ms", "<=", 2, "worst"),
    ("one hadith saved, 10,000 held (ms)", "BM_HadithFavoriteToggle/10000", "save_ms", "<=", 2, "worst"),
    ("one hadith unsaved, 10,000 held (ms)", "BM_HadithFavoriteToggle/10000", "unsave_ms", "<=", 2, "worst"),
    ("recordings screen with 10,000 items, 1200x800: opened, to painted (ms)", "BM_RecordingsScreen/10000/1200/800", "open_ms", "<=", 100, "worst"),
    ("recordings screen with 10,000 items, 1200x800: a key in its search, to painted (ms)", "BM_RecordingsScreen/10000/1200/800", "key_ms", "<=", FRAME_MS, "worst"),
    ("recordings screen with 10,000 items, 1200x800: a tap on an item, to painted (ms)", "BM_RecordingsScreen/10000/1200/800", "tap_ms", "<=", FRAME_MS, "worst"),
    ("recordings screen with 10,000 items, 1200x800: an item added, to painted (ms)", "BM_RecordingsScreen/10000/1200/800", "add_ms", "<=", FRAME_MS, "worst"),
    ("recordings screen with 10,000 items, 1200x800: an item removed, to painted (ms)", "BM_RecordingsScreen/10000/1200/800", "remove_ms", "<=", FRAME_MS, "worst"),
    ("recordings screen with 10,000 items, 1200x800: widgets it holds", "BM_RecordingsScreen/10000/1200/800", "widgets", "<=", 500, "worst"),
    ("recordings screen with 10,000 items, 420x860: opened, to painted (ms)", "BM_RecordingsScreen/10000/420/860", "open_ms", "<=", 100, "worst"),
    ("recordings screen with 10,000 items, 420x860: a key in its search, to painted (ms)", "BM_RecordingsScreen/10000/420/860", "key_ms", "<=", FRAME_MS, "worst"),
    ("recordings screen with 10,000 items, 420x860: a tap on an item, to painted (ms)", "BM_RecordingsScreen/10000/420/860", "tap_ms", "<=", FRAME_MS, "worst"),
    ("recordings screen with 10,000 items, 420x860: an item added, to painted (ms)", "BM_RecordingsScreen/10000/420/860", "add_ms", "<=", FRAME_MS, "worst"),
    ("recordings screen with 10,000 items, 420x860: an item removed, to painted (ms)", "BM_RecordingsScreen/10000/420/860", "remove_ms", "<=", FRAME_MS, "worst"),
    ("recordings screen with 10,000 items, 420x860: widgets it holds", "BM_RecordingsScreen/10000/420/860", "widgets", "<=", 500, "worst"),
    ("du'a journal screen with 10,000 items, 1200x800: opened, to painted (ms)", "BM_DuaJournalScreen/10000/1200/800", "open_ms", "<=", 100, "worst"),
    ("du'a journal screen with 10,000 items, 1200x800: a tap on an item, to painted (ms)", "BM_DuaJournalScreen/10000/1200/800", "tap_ms", "<=", FRAME_MS, "worst"),
    ("du'a journal screen with 10,000 items, 1200x800: an item added, to painted (ms)", "BM_DuaJournalScreen/10000/1200/800", "add_ms", "<=", FRAME_MS, "worst"),
    ("du'a journal screen with 10,000 items, 1200x800: an item removed, to painted (ms)", "BM_DuaJournalScreen/10000/1200/800", "remove_ms", "<=", FRAME_MS, "worst"),
    ("du'a journal screen with 10,000 items, 1200x800: widgets it holds", "BM_DuaJournalScreen/10000/1200/800", "widgets", "<=", 500, "worst"),
    ("du'a journal screen with 10,000 items, 420x860: opened, to painted (ms)", "BM_DuaJournalScreen/10000/420/860", "open_ms", "<=", 100, "worst"),
    ("du'a journal screen with 10,000 items, 420x860: a tap on an item, to painted (ms)", "BM_DuaJournalScreen/10000/420/860", "tap_ms", "<=", FRAME_MS, "worst"),
    ("du'a journal screen with 10,000 items, 420x860: an item added, to painted (ms)", "BM_DuaJournalScreen/10000/420/860", "add_ms", "<=", FRAME_MS, "worst"),
    ("du'a journal screen with 10,000 items, 420x860: an item removed, to painted (ms)", "BM_DuaJournalScreen/10000/420/860", "remove_ms", "<=", FRAME_MS, "worst"),
    ("du'a journal screen with 10,000 items, 420x860: widgets it holds", "BM_DuaJournalScreen/10000/420/860", "widgets", "<=", 500, "worst"),
    ("du'a wall with 10,000 du'as, 1200x800: an ameen, to painted (ms)", "BM_DuaWallScreen/10000/1200/800", "tap_ms", "<=", FRAME_MS, "worst"),
    ("du'a wall with 10,000 du'as, 1200x800: widgets it holds", "BM_DuaWallScreen/10000/1200/800", "widgets", "<=", 500, "worst"),
    ("du'a wall with 10,000 du'as, 420x860: an ameen, to painted (ms)", "BM_DuaWallScreen/10000/420/860", "tap_ms", "<=", FRAME_MS, "worst"),
    ("du'a wall with 10,000 du'as, 420x860: widgets it holds", "BM_DuaWallScreen/10000/420/860", "widgets", "<=", 500, "worst"),
    ("knowledge article of 150,000 characters, 1200x800: opened, to painted (ms)", "BM_KnowledgeArticle/150000/1200/800", "open_ms", "<=", 200, "worst"),
    ("knowledge article of 150,000 characters, 1200x800: the width changed, to painted (ms)", "BM_KnowledgeArticle/150000/1200/800", "resize_ms", "<=", 150, "worst"),
    ("knowledge article of 150,000 characters, 1200x800: a scroll, to painted (ms)", "BM_KnowledgeArticle/150000/1200/800", "scroll_ms", "<=", FRAME_MS, "worst"),
    ("knowledge article of 150,000 characters, 420x860: opened, to painted (ms)", "BM_KnowledgeArticle/150000/420/860", "open_ms", "<=", 200, "worst"),
    ("knowledge article of 150,000 characters, 420x860: the width changed, to painted (ms)", "BM_KnowledgeArticle/150000/420/860", "resize_ms", "<=", 150, "worst"),
    ("knowledge article of 150,000 characters, 420x860: a scroll, to painted (ms)", "BM_KnowledgeArticle/150000/420/860", "scroll_ms", "<=", FRAME_MS, "worst"),
    ("gap between ayahs played in real time, FLAC tones (ms)", "BM_InterAyahSilence/0/0", "longest_silence_ms", "<=", 10, "worst"),
    ("gap between ayahs played in real time, FLAC soft starts (ms)", "BM_InterAyahSilence/0/1", "longest_silence_ms", "<=", 10, "worst"),
    ("gap between ayahs played in real time, MP3 with gapless information, tones (ms)", "BM_InterAyahSilence/1/0", "longest_silence_ms", "<=", 10, "worst"),
    ("gap between ayahs played in real time, MP3 with gapless information, soft starts (ms)", "BM_InterAyahSilence/1/1", "longest_silence_ms", "<=", 10, "worst"),
    ("gap between ayahs played in real time, MP3 without gapless information, tones (ms)", "BM_InterAyahSilence/2/0", "longest_silence_ms", "<=", 10, "worst"),
    ("gap between ayahs played in real time, MP3 without gapless information, soft starts (ms)", "BM_InterAyahSilence/2/1", "longest_silence_ms", "<=", 10, "worst"),
    ("world city table load (ms)", "BM_LoadWorldCities", "real_ms", "<=", 100, "median"),
    ("city search, one query (ms)", "BM_SearchWorldCities", "real_ms", "<=", 10, "median"),
    ("splash's first frame on screen after process start (ms)", "BM_LaunchSplash", "splash_first_frame_ms", "<=", 300, "worst"),
    ("longest main-thread stall during the splash (ms)", "BM_LaunchSplash", "splash_longest_stall_ms", "<=", 50, "worst"),
    ("first mushaf page on screen after the splash's end, fresh home (ms)", "BM_LaunchToFirstMushafPage/0", "after_splash_max_ms", "<=", FRAME_MS, "worst"),
    ("first mushaf page on screen after the splash's end (ms)", "BM_LaunchToFirstMushafPage/1", "after_splash_max_ms", "<=", FRAME_MS, "worst"),
    ("reading a page a second, highest memory (MB)", "BM_ReadingMemory", "rss_peak_mb", "<=", 200, "worst"),
    ("reading, memory 30 s after the last page (MB)", "BM_ReadingMemory", "rss_idle_mb", "<=", 150, "worst"),
]
# The splash goal holds at a load average under this.
SPLASH_LOAD = 4

rows_all = []
for name in sorted(os.listdir(out)):
    path = os.path.join(out, name)
    if name.endswith(".json") and os.path.getsize(path) > 0:
        try:
            load = float(open(path + ".load").read())
        except (OSError, ValueError):
            load = None
        with open(path) as f:
            for b in json.load(f).get("benchmarks", []):
                b["_load"] = load
                rows_all.append(b)

def base(name):
    return re.sub(r"/(repeats|iterations|manual_time|process_time|real_time|min_time).*$", "", name)

def value(bench, counter, op, agg):
    rows = [b for b in rows_all if b.get("run_type") == "iteration" and base(b["name"]) == bench
            and not b.get("error_occurred")]
    if counter == "real_ms":
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}
        vals = [(b["real_time"] * scale[b.get("time_unit", "ns")], b["_load"]) for b in rows]
    else:
        vals = [(b[counter], b["_load"]) for b in rows if counter in b]
    if not vals:
        return None, None
    if agg == "worst":
        return (max if op == "<=" else min)(vals, key=lambda v: v[0])
    loads = [v[1] for v in vals if v[1] is not None]
    return statistics.median(v[0] for v in vals), (max(loads) if loads else None)

missed = 0
width = max(len(c[0]) for c in checks)
print()
print(f"{'figure':<{width}}  {'goal':>10}  {'measured':>10}  {'of':>6}  result")
for figure, bench, counter, op, goal, agg in checks:
    if only and not re.search(only, bench):
        continue
    goal_text = op + " " + format(goal, ".3g")
    v, load = value(bench, counter, op, agg)
    if v is None:
        print(f"{figure:<{width}}  {goal_text:>10}  {'-':>10}  {'':>6}  not measured")
        missed += 1
        continue
    ok = v <= goal if op == "<=" else v >= goal
    missed += not ok
    note = ""
    if bench == "BM_LaunchSplash" and load is not None and load >= SPLASH_LOAD:
        note = f" (load {load:g}: the goal holds below {SPLASH_LOAD})"
    print(f"{figure:<{width}}  {goal_text:>10}  {v:>10.3g}  {agg:>6}  {'met' if ok else 'MISSED'}{note}")
print()
if only and not any(re.search(only, c[1]) for c in checks):
    print(f"no goal is set for the benchmarks matching '{only}'")
    sys.exit(1)
print(f"{missed} goal(s) missed" if missed else "every goal met")
sys.exit(1 if missed else 0)
EOF
exit $status

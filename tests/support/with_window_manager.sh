#!/usr/bin/env bash
# Runs a program on a display of its own (Xvfb, on a free display number it
# picks itself) under openbox, a window manager that frames every window with
# a title bar and borders, as a desktop does.
# Usage: with_window_manager.sh WIDTHxHEIGHT program [argument...]
# Exits 77 (the test is skipped) when Xvfb or openbox is not installed.
set -u
size="$1"
shift
for tool in Xvfb openbox; do
    if ! command -v "$tool" >/dev/null; then
        echo "Skipped: $tool is not installed (Debian packages xvfb and openbox, in scripts/deps.txt);" \
            "this test needs a real window manager." >&2
        exit 77
    fi
done

work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
cleanup() {
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 60 s (a busy machine) for a file to have content.
wait_for() {
    for _ in $(seq 600); do
        [[ -s "$1" ]] && return 0
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! wait_for "$work/display" "$xvfb_pid"; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
display=":$(tr -d '[:space:]' <"$work/display")"

# openbox with its stock settings, none of the user's; it runs the start-up
# command once it manages the screen.
mkdir -p "$work/config"
DISPLAY="$display" HOME="$work" XDG_CONFIG_HOME="$work/config" \
    openbox --sm-disable --startup "sh -c 'echo ready >$work/wm'" >"$work/wm.log" 2>&1 &
wm_pid=$!
if ! wait_for "$work/wm" "$wm_pid"; then
    echo "openbox did not start:" >&2
    cat "$work/wm.log" >&2
    exit 1
fi

DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@"

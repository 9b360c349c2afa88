#!/usr/bin/env bash
# Resident memory of the real program while the view of a large source file
# goes to its end and back: a file of short phrases ("let xN = N;;", 5 MB unless
# told) is handed to a running Ombrexa, as a second start does; its toplevel is
# stopped once it answers, so that the growing output does not blur the figures;
# then keys go to the input pane: Ctrl+End, Ctrl+Home, then pages down and up. The
# program runs on an X display (an Xvfb is started on :N, --display N, 81
# unless told) so that xdotool can type into it. Read from /proc/PID/status
# after each step: VmRSS as the increase over the program started without a
# file, also as a ratio to the file's size. Several builds can be given: each is
# measured in turn in the same run, so their figures compare.
#
# Usage: bash bench/view_memory.sh [--mb N] [--display N] [build folder]...
# Needs Xvfb and xdotool (not needed by the tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=5
display=81
builds=()
while [ $# -gt 0 ]; do
    case $1 in
    --mb) megabytes=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    *) builds+=("$1"); shift ;;
    esac
done
[ ${#builds[@]} -gt 0 ] || builds=(build)
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || {
    echo "needs Xvfb and xdotool" >&2
    exit 1
}

work=$(mktemp -d)
Xvfb ":$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=":$display"
sleep 1
. "$root/bench/large_file_run.sh"
source="$work/phrases.ml"
write_phrases "$megabytes" "$source"
echo "file: $size bytes"

report() { # label rss base
    awk -v l="$1" -v r="$2" -v b="$3" -v s="$size" 'BEGIN {
        printf "  %-22s VmRSS +%6.1f MB (%5.2fx the file)\n", l, (r - b) / 1024, (r - b) * 1024 / s }'
}

for build in "${builds[@]}"; do
    bin=$(program_of "$build")
    home="$work/home-$RANDOM"
    mkdir -m 700 -p "$home"
    run=(env XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" "$bin")
    start_running "$home"
    base=$(kb VmRSS "$pid")
    open_in_running "$source"
    kill -9 "$child"
    settle "$pid" 60 >/dev/null
    echo "$bin"
    report "opened, top shown" "$(kb VmRSS "$pid")" "$base"
    window=$(xdotool search --pid "$pid" --name "phrases" | tail -1)
    [ -n "$window" ] || window=$(xdotool search --pid "$pid" --onlyvisible --name Ombrexa | tail -1)
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    step() { # label keys...
        local label=$1
        shift
        xdotool key --window "$window" --delay 20 "$@"
        settle "$pid" 60 >/dev/null
        report "$label" "$(kb VmRSS "$pid")" "$base"
    }
    step "Ctrl+End" ctrl+End
    step "Ctrl+Home" ctrl+Home
    step "Ctrl+End again" ctrl+End
    step "Ctrl+Home again" ctrl+Home
    step "40 pages down, 40 up" $(printf 'Next %.0s' {1..40}) $(printf 'Prior %.0s' {1..40})
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done

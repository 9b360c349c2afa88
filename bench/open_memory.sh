#!/usr/bin/env bash
# Resident memory of the real program when it opens a large source file and
# evaluates it: a file of short phrases ("let xN = N;;", 5 MB unless told) is
# handed to a running Ombrexa, as a second start does, which opens it in a new
# document window and, as users have it by default, starts its OCaml toplevel
# and queues every phrase. Read from /proc/PID/status:
#   - before: the program started without a file, settled;
#   - opened: the file's window open, its phrases queued (VmRSS, and VmHWM,
#     the peak reached on the way);
#   - evaluated: once every phrase is answered (the program's CPU time stops
#     growing), unless --no-evaluate.
# Figures are the increase over "before", also as a ratio to the file's size.
# Several builds can be given: each is measured in turn in the same run, so
# their figures compare.
#
# With --deferred ("Démarrage différé" checked) no toplevel starts: the file
# is only opened, and "opened" is read once the program's CPU time stops
# growing.
#
# Usage: bash bench/open_memory.sh [--mb N] [--no-evaluate] [--deferred]
#        [build folder or folder holding ombrexa]...      (default: build)
# The program runs on Qt's offscreen platform with its own settings folder, so
# it neither needs a display nor meets a running Ombrexa; the Scintilla plugin
# must stand beside the program for the configuration users run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=5
evaluate=1
deferred=0
builds=()
while [ $# -gt 0 ]; do
    case $1 in
    --mb) megabytes=$2; shift 2 ;;
    --no-evaluate) evaluate=0; shift ;;
    --deferred) deferred=1; evaluate=0; shift ;;
    *) builds+=("$1"); shift ;;
    esac
done
[ ${#builds[@]} -gt 0 ] || builds=(build)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/large_file_run.sh"
source="$work/phrases.ml"
write_phrases "$megabytes" "$source"
echo "file: $size bytes, $(wc -l <"$source") phrases"

report() { # label rss hwm base
    awk -v l="$1" -v r="$2" -v h="$3" -v b="$4" -v s="$size" 'BEGIN {
        printf "  %-10s VmRSS +%6.1f MB (%5.2fx the file)   VmHWM +%6.1f MB (%5.2fx)\n",
            l, (r - b) / 1024, (r - b) * 1024 / s, (h - b) / 1024, (h - b) * 1024 / s }'
}

for build in "${builds[@]}"; do
    bin=$(program_of "$build")
    home="$work/home-$RANDOM"
    mkdir -m 700 -p "$home"
    run=(env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
        XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen "$bin")
    if [ "$deferred" = 1 ]; then
        # A first start writes the preferences as they are by default; line 53
        # of that file is "start the toplevel at once", the menu's "Démarrage
        # différé" unchecked.
        start_running "$home"
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        prefs="$home/config/ombrexa/Ombrexa7_2.txt"
        awk 'NR == 53 { sub(/^1/, "0") } { print }' "$prefs" >"$prefs.new"
        mv "$prefs.new" "$prefs"
    fi
    start_running "$home"
    base=$(kb VmRSS "$pid")
    baseHwm=$(kb VmHWM "$pid")
    start=$(date +%s.%N)
    if [ "$deferred" = 1 ]; then
        "${run[@]}" "$source" >/dev/null 2>&1
        settle "$pid" 600 >/dev/null
        [ -z "$(toplevels "$pid")" ] || echo "  a toplevel started: not deferred"
    else
        open_in_running "$source"
    fi
    opened=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }')
    if [ "$deferred" = 1 ]; then
        echo "$bin (opened, deferred start, settled after ${opened} s)"
    else
        echo "$bin (first answers of the file's toplevel after ${opened} s)"
    fi
    awk -v r="$base" -v h="$baseHwm" \
        'BEGIN { printf "  before     VmRSS %6.1f MB   VmHWM %6.1f MB\n", r / 1024, h / 1024 }'
    report opened "$(kb VmRSS "$pid")" "$(kb VmHWM "$pid")" "$base"
    sleep 5
    report "5 s later" "$(kb VmRSS "$pid")" "$(kb VmHWM "$pid")" "$base"
    if [ "$evaluate" = 1 ]; then
        waited=$(settle "$pid" 3600)
        report evaluated "$(kb VmRSS "$pid")" "$(kb VmHWM "$pid")" "$base"
        echo "  (evaluated within $waited s)"
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done

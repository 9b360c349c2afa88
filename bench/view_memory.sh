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
source="$work/phrases.ml"
awk -v size=$((megabytes * 1024 * 1024)) \
    'BEGIN { for (i = 0; n < size; ++i) { line = "let x" i " = " i ";;"; print line; n += length(line) + 1 } }' \
    >"$source"
size=$(stat -c %s "$source")
echo "file: $size bytes"

kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The toplevels (ocamlrun) among the process's descendants.
toplevels() {
    ps -eo pid=,ppid=,comm= | awk -v root="$1" '
        { parent[$1] = $2; name[$1] = $3 }
        END { for (p in parent) if (name[p] == "ocamlrun") {
                  for (q = parent[p]; q > 1; q = parent[q]) if (q == root) { print p; break } } }'
}
settle() { # pid: until the CPU time stays still for two seconds in a row (60 s at most)
    local last now still=0 waited=0
    last=$(cpu "$1")
    while [ "$still" -lt 2 ] && [ "$waited" -lt 60 ]; do
        sleep 1
        waited=$((waited + 1))
        now=$(cpu "$1")
        if [ $((now - last)) -le 1 ]; then still=$((still + 1)); else still=0; fi
        last=$now
    done
}
report() { # label rss base
    awk -v l="$1" -v r="$2" -v b="$3" -v s="$size" 'BEGIN {
        printf "  %-22s VmRSS +%6.1f MB (%5.2fx the file)\n", l, (r - b) / 1024, (r - b) * 1024 / s }'
}

for build in "${builds[@]}"; do
    folder=$build
    [ -x "$folder/ombrexa" ] || folder="$build/bin"
    case $folder in /*) ;; *) folder="$root/$folder" ;; esac
    bin="$folder/ombrexa"
    home="$work/home-$RANDOM"
    mkdir -m 700 -p "$home"
    run=(env XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" "$bin")
    "${run[@]}" >/dev/null 2>&1 &
    pid=$!
    until ls "$home" | grep -q '^Ombrexa'; do sleep 0.2; done
    settle "$pid"
    base=$(kb "$pid")
    earlier=$(toplevels "$pid")
    "${run[@]}" "$source" >/dev/null 2>&1
    child=
    while [ -z "$child" ]; do
        sleep 0.05
        child=$(toplevels "$pid" | grep -vxF "${earlier:-none}" | head -1 || true)
    done
    until [ "$(awk '/^wchar:/ {print $2}' "/proc/$child/io" 2>/dev/null || echo 0)" -ge 300 ]; do
        sleep 0.05
    done
    kill -9 "$child"
    settle "$pid"
    echo "$bin"
    report "opened, top shown" "$(kb "$pid")" "$base"
    window=$(xdotool search --pid "$pid" --name "phrases" | tail -1)
    [ -n "$window" ] || window=$(xdotool search --pid "$pid" --onlyvisible --name Ombrexa | tail -1)
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    step() { # label keys...
        local label=$1
        shift
        xdotool key --window "$window" --delay 20 "$@"
        settle "$pid"
        report "$label" "$(kb "$pid")" "$base"
    }
    step "Ctrl+End" ctrl+End
    step "Ctrl+Home" ctrl+Home
    step "Ctrl+End again" ctrl+End
    step "Ctrl+Home again" ctrl+Home
    step "40 pages down, 40 up" $(printf 'Next %.0s' {1..40}) $(printf 'Prior %.0s' {1..40})
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done

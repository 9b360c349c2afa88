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
# Usage: bash bench/open_memory.sh [--mb N] [--no-evaluate] [build folder or
#        folder holding ombrexa]...           (default: build)
# The program runs on Qt's offscreen platform with its own settings folder, so
# it neither needs a display nor meets a running Ombrexa; the Scintilla plugin
# must stand beside the program for the configuration users run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=5
evaluate=1
builds=()
while [ $# -gt 0 ]; do
    case $1 in
    --mb) megabytes=$2; shift 2 ;;
    --no-evaluate) evaluate=0; shift ;;
    *) builds+=("$1"); shift ;;
    esac
done
[ ${#builds[@]} -gt 0 ] || builds=(build)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source="$work/phrases.ml"
awk -v size=$((megabytes * 1024 * 1024)) \
    'BEGIN { for (i = 0; n < size; ++i) { line = "let x" i " = " i ";;"; print line; n += length(line) + 1 } }' \
    >"$source"
size=$(stat -c %s "$source")
echo "file: $size bytes, $(wc -l <"$source") phrases"

kb() { awk -v k="$1" '/^'"$1"':/ {print $2}' "/proc/$2/status"; }
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The toplevels (ocamlrun) among the process's descendants.
toplevels() {
    ps -eo pid=,ppid=,comm= | awk -v root="$1" '
        { parent[$1] = $2; name[$1] = $3 }
        END { for (p in parent) if (name[p] == "ocamlrun") {
                  for (q = parent[p]; q > 1; q = parent[q]) if (q == root) { print p; break } } }'
}
# Waits until the process's CPU time stays still for two seconds in a row.
settle() {
    local pid=$1 limit=$2 last now still=0 waited=0
    last=$(cpu "$pid")
    while [ "$still" -lt 2 ] && [ "$waited" -lt "$limit" ]; do
        sleep 1
        waited=$((waited + 1))
        now=$(cpu "$pid")
        if [ $((now - last)) -le 1 ]; then still=$((still + 1)); else still=0; fi
        last=$now
    done
    echo "$waited"
}
report() { # label rss hwm base
    awk -v l="$1" -v r="$2" -v h="$3" -v b="$4" -v s="$size" 'BEGIN {
        printf "  %-10s VmRSS +%6.1f MB (%5.2fx the file)   VmHWM +%6.1f MB (%5.2fx)\n",
            l, (r - b) / 1024, (r - b) * 1024 / s, (h - b) / 1024, (h - b) * 1024 / s }'
}

for build in "${builds[@]}"; do
    folder=$build
    [ -x "$folder/ombrexa" ] || folder="$build/bin"
    case $folder in /*) ;; *) folder="$root/$folder" ;; esac
    bin="$folder/ombrexa"
    [ -f "$folder/ombrexa-scintilla.so" ] || echo "warning: no Scintilla plugin beside $bin"
    home="$work/home-$RANDOM"
    mkdir -m 700 -p "$home"
    run=(env XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen "$bin")
    "${run[@]}" >/dev/null 2>&1 &
    pid=$!
    # Up once it answers second starts.
    until ls "$home" | grep -q '^Ombrexa'; do sleep 0.2; done
    settle "$pid" 30 >/dev/null
    earlier=$(toplevels "$pid")
    base=$(kb VmRSS "$pid")
    baseHwm=$(kb VmHWM "$pid")
    start=$(date +%s.%N)
    "${run[@]}" "$source" >/dev/null 2>&1
    # The file is read and its phrases queued before the first is written:
    # the new toplevel's first answers tell that the opening is over.
    child=
    while [ -z "$child" ]; do
        sleep 0.05
        child=$(toplevels "$pid" | grep -vxF "${earlier:-none}" | head -1 || true)
    done
    until [ "$(awk '/^wchar:/ {print $2}' "/proc/$child/io" 2>/dev/null || echo 0)" -ge 300 ]; do
        sleep 0.05
    done
    opened=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }')
    echo "$bin (first answers of the file's toplevel after ${opened} s)"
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

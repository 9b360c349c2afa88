#!/usr/bin/env bash
# Idle cost of the real program: CPU time and wake-ups per second of Ombrexa with
# 1 and then 10 document windows, each with its OCaml toplevel running and at
# its prompt, read from /proc over 10 s once the windows have settled. The
# baseline, measured first in the same run, is the same program started without
# a file: its main window shown, no document window and no toplevel. The
# figures of 1 and 10 windows are also given as their excess over it.
#
# Usage: bash bench/idle.sh [build folder]   (default: build)
# The program runs on Qt's offscreen platform with its own settings folder, so it
# neither needs a display nor meets a running Ombrexa. Wake-ups are the context
# switches (voluntary and not) of all its threads; the toplevels are not counted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/${1:-build}/bin/ombrexa"
seconds=10
ticks=$(getconf CLK_TCK)

# Prints "CPU-ticks wake-ups" over the measured seconds.
measure() {
    local windows=$1 work
    work=$(mktemp -d)
    local files=()
    for i in $(seq 1 "$windows"); do
        printf 'let x%d = %d;;\n' "$i" "$i" >"$work/f$i.ml"
        files+=("$work/f$i.ml")
    done
    XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen \
        "$bin" "${files[@]}" >/dev/null 2>&1 &
    local pid=$!
    sleep 8 # the windows open, the toplevels start and answer
    local cpu0 sw0 cpu1 sw1
    cpu0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sw0=$(cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ {s += $2} END {print s}')
    sleep "$seconds"
    cpu1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sw1=$(cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ {s += $2} END {print s}')
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$work"
    echo "$((cpu1 - cpu0)) $((sw1 - sw0))"
}

# label, ticks and wake-ups, then those of the baseline
show() {
    awk -v l="$1" -v c="$2" -v s="$3" -v bc="${4:-}" -v bs="${5:-}" -v t="$ticks" -v d="$seconds" 'BEGIN {
        printf "%-22s CPU %.2f %%, %5.1f wake-ups/s", l, 100 * c / t / d, s / d
        if (bc != "") {
            printf "   (baseline +%.2f %% CPU, +%.1f wake-ups/s", 100 * (c - bc) / t / d, (s - bs) / d
            if (bs > 0) printf ", wake-ups %.2fx the baseline", s / bs
            printf ")"
        }
        printf "\n" }'
}

read -r baseCpu baseWake < <(measure 0)
show "no window (baseline):" "$baseCpu" "$baseWake"
for windows in 1 10; do
    read -r cpu wake < <(measure "$windows")
    show "$windows window(s):" "$cpu" "$wake" "$baseCpu" "$baseWake"
done

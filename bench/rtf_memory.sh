#!/usr/bin/env bash
# Peak memory and time of `ombrexa-caml rtf` on sources of 5 and 20 MB (unless
# --mb says otherwise), for each build folder given (a folder holding bin/ or
# the program itself), measured one after the other in the same run, and
# the RTF they write compared byte for byte.
#   bash bench/rtf_memory.sh [--mb "5 20"] [--runs N] [build folder]...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes="5 20"
runs=3
builds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --mb) sizes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) builds+=("$1"); shift ;;
  esac
done
[ ${#builds[@]} -gt 0 ] || builds=("$root/build")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

program_of() {
  if [ -x "$1/bin/ombrexa-caml" ]; then echo "$1/bin/ombrexa-caml"; else echo "$1/ombrexa-caml"; fi
}

# A source of short phrases with comments, strings and numbers, about N MB.
make_source() {
  local mb=$1 out=$2
  awk -v target=$((mb * 1024 * 1024)) 'BEGIN {
    size = 0; i = 0
    while (size < target) {
      line = sprintf("(* phrase %d *) let x%d = \"chaine %d\" ^ string_of_int (%d + 1);;\n", i, i, i, i)
      printf "%s", line; size += length(line); i++
    }
  }' > "$out"
}

for mb in $sizes; do
  source="$work/source_$mb.ml"
  make_source "$mb" "$source"
  bytes=$(stat -c %s "$source")
  for r in $(seq "$runs"); do
    k=0
    for build in "${builds[@]}"; do
      program=$(program_of "$build")
      out="$work/out_${mb}_$k.rtf"
      /usr/bin/time -f "%M %e" -o "$work/time" "$program" rtf "$source" -o "$out"
      read -r peak_kb seconds < "$work/time"
      awk -v b="$build" -v mb="$mb" -v kb="$peak_kb" -v s="$seconds" -v size="$bytes" -v r="$r" \
        'BEGIN { printf "%-40s %3d MB run %d: peak %7.1f MB (%.2fx the source), %.2f s\n", b, mb, r, kb / 1024, kb * 1024 / size, s }'
      k=$((k + 1))
    done
    for j in $(seq 1 $((k - 1))); do
      cmp -s "$work/out_${mb}_0.rtf" "$work/out_${mb}_$j.rtf" || echo "  the RTF of ${builds[$j]} differs from that of ${builds[0]}"
    done
  done
done

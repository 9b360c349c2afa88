#!/usr/bin/env bash
# Whole runs of `ombrexa-caml indent --ocaml` against `ocp-indent`, in the same run: the
# installed OCaml library (every .ml and .mli, one process each for all files) and a
# generated file of about 20 MB (library files put end to end). For each: the wall time,
# and the peak resident memory (VmHWM, from GNU time) over the same program's peak on a
# one-line file, as bytes per input byte. The processor time (user + system) is given too:
# on a machine that other work shares, it is the fairer of the two figures.
# Usage: bash bench/ocaml_indent_files.sh [--mb N] [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mb=20
if [ "${1:-}" = "--mb" ]; then mb=$2; shift 2; fi
build="${1:-${OMBREXA_BUILD_DIR:-$root/build}}"
ours="$build/bin/ombrexa-caml"
[ -x "$ours" ] || bash "$root/scripts/build.sh" --target ombrexa-caml
command -v ocp-indent > /dev/null || { echo "ocp-indent missing: bash bench/run_ocaml_indent.sh installs it" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time missing (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t library < <(find /usr/lib/ocaml \( -name '*.ml' -o -name '*.mli' \) | sort)
echo 'let x = 1' > "$work/tiny.ml"
# The generated file: whole library implementations, repeated up to the size asked for.
python3 - "$work/big.ml" "$mb" <<'PY'
import sys
sources = ['list', 'array', 'hashtbl', 'format', 'map', 'set', 'buffer', 'scanf', 'printf',
           'string', 'bytes', 'seq']
body = ''.join(open('/usr/lib/ocaml/%s.ml' % s, encoding='latin-1').read() + '\n' for s in sources)
target = int(sys.argv[2]) * 1024 * 1024
with open(sys.argv[1], 'w', encoding='latin-1') as out:
    written = 0
    while written < target:
        out.write(body)
        written += len(body)
PY

# measure NAME COMMAND...: prints "seconds peak_kb cpu_seconds" of one run, output thrown away.
measure() {
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" > /dev/null 2> /dev/null || true
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
}

library_bytes=$(cat "${library[@]}" | wc -c)
big_bytes=$(wc -c < "$work/big.ml")
printf '%-12s %-10s %10s %10s %10s %14s\n' program input seconds cpu_s peak_MB bytes/byte
for program in ombrexa ocp-indent; do
  if [ $program = ombrexa ]; then run=("$ours" indent --ocaml); else run=(ocp-indent); fi
  read -r _ base_kb _ < <(measure "${run[@]}" "$work/tiny.ml")
  read -r lib_s lib_kb lib_cpu < <(measure "${run[@]}" "${library[@]}")
  read -r big_s big_kb big_cpu < <(measure "${run[@]}" "$work/big.ml")
  awk -v p=$program -v s=$lib_s -v c=$lib_cpu -v k=$lib_kb -v b=$base_kb -v n=$library_bytes \
    'BEGIN { printf "%-12s %-10s %10.2f %10.2f %10.1f %14.2f\n", p, "library", s, c, k/1024, (k-b)*1024/n }'
  awk -v p=$program -v s=$big_s -v c=$big_cpu -v k=$big_kb -v b=$base_kb -v n=$big_bytes \
    'BEGIN { printf "%-12s %-10s %10.2f %10.2f %10.1f %14.2f\n", p, "generated", s, c, k/1024, (k-b)*1024/n }'
done
echo "library: ${#library[@]} files, $library_bytes bytes; generated: $big_bytes bytes"

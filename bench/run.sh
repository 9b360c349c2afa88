#!/usr/bin/env bash
# Builds and runs every benchmark; the figures are compared within one run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
bin="${OMBREXA_BUILD_DIR:-$root/build}/bin"
export QT_QPA_PLATFORM=offscreen
for b in "$bin"/bench_*; do
  echo "== $(basename "$b")"
  "$b" "$@"
done

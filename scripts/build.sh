#!/usr/bin/env bash
# Configures (once) and builds Ombrexa in build/ with two jobs at most.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${OMBREXA_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel "${OMBREXA_JOBS:-2}" "$@"

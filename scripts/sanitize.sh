#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/ and runs the whole suite there. Any report fails the run: the
# sanitizers stop the process that hit it, so its test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${OMBREXA_SANITIZE_DIR:-$root/build-sanitize}"
bash "$root/scripts/setup-deps.sh"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
# Benchmarks are timed in an optimised build, never here.
cmake -S "$root" -B "$build" -DOMBREXA_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --parallel "${OMBREXA_JOBS:-2}"
cd "$build"
export QT_QPA_PLATFORM=offscreen
# Leaks are not looked for: Qt, fontconfig and the display libraries keep what
# they allocate until the process ends, which would drown a real report.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Two tests are left to the ordinary run, where they pass, because the sanitizer
# runtime itself cannot take what they do:
# - FileAccess.MemoryExhaustionIsReportedNotFatal limits the address space of a
#   child, and AddressSanitizer's shadow memory cannot be mapped under that limit;
# - OCamlIndenter.RefusesVeryDeepNestingWithoutCrashing throws through more than
#   64 MB of parser stack, past what AddressSanitizer unpoisons on an exception, so
#   it reports the stale poison of frames already left as an overflow.
ctest --output-on-failure --timeout 900 -j "${OMBREXA_JOBS:-2}" \
  -E '^(FileAccess\.MemoryExhaustionIsReportedNotFatal|OCamlIndenter\.RefusesVeryDeepNestingWithoutCrashing)$'

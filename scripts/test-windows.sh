#!/usr/bin/env bash
# Builds the Qt-free layers and their tests for 64-bit Windows with mingw-w64 and
# runs the tests under wine64, with a Wine prefix of the build's own. Needs no
# display: the tests are console programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh"
build=${OMBREXA_WINDOWS_BUILD_DIR:-$root/build-windows}
start=$(date +%s)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
      ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER}
cmake --build "$build" -j "${OMBREXA_JOBS:-2}"
built=$(date +%s)

export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=/usr/lib/wine/wineserver64
# The prefix is made once, before the tests, so that its making does not count
# against a test's time.
/usr/lib/wine/wine64 wineboot --init
status=0
# Brief: the failures and the counts only.
(cd "$build" && ctest -V --timeout 900) || status=$?
"$wineserver" -k || true
echo "Windows build: $((built - start)) s, tests under Wine: $(($(date +%s) - built)) s"
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test, checks the
# Debian package, then builds the Qt-free layers for Windows and runs their tests
# under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/setup-deps.sh"
bash "$root/scripts/build.sh"
cd "${OMBREXA_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --timeout 300 -j "${OMBREXA_JOBS:-2}"
bash "$root/scripts/check-package.sh"
bash "$root/scripts/test-windows.sh"

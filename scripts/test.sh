#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test and checks the
# Debian package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/setup-deps.sh"
bash "$root/scripts/build.sh"
cd "${OMBREXA_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --timeout 300 -j "${OMBREXA_JOBS:-2}"
bash "$root/scripts/check-package.sh"

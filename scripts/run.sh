#!/usr/bin/env bash
# Builds Ombrexa and starts it; extra arguments are passed to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh"
bash "$root/scripts/build.sh"
exe="${OMBREXA_BUILD_DIR:-$root/build}/bin/ombrexa"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Aucun affichage graphique (DISPLAY et WAYLAND_DISPLAY sont vides) :"
  echo "Ombrexa démarre sur un affichage virtuel (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$exe" "$@"
fi
exec "$exe" "$@"

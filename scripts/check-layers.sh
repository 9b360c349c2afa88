#!/usr/bin/env bash
# Fails on an include that runs up the layers. Each place has a rank; a file may
# include from its own place and from places of a lower rank only. The build
# holds the finer rule (each target sees only what it names); this check says
# it quickly, without building, and names the line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Bottom up. A folder's Qt-free core/ stands just below the folder itself.
ranks=(
  base
  resources
  caml
  platform
  panes/core
  panes
  toplevel/core
  toplevel
  document/core
  document
  app/core
  app
  cli
)

rank_of() {
  local place=$1 i
  for i in "${!ranks[@]}"; do
    if [ "${ranks[$i]}" = "$place" ]; then echo "$i"; return; fi
  done
  echo -1
}

# The place of a path: its folder, or the folder above for a subfolder that is
# not core/ (panes/scintilla is part of panes, toplevel/core/posix of
# toplevel/core).
place_of() {
  local dir
  dir=$(dirname "$1")
  case "$dir" in
    */core) echo "$dir" ;;
    */core/*) echo "${dir%%/core/*}/core" ;;
    */*) echo "${dir%%/*}" ;;
    *) echo "$dir" ;;
  esac
}

faults=0
while IFS= read -r file; do
  from=$(place_of "$file")
  from_rank=$(rank_of "$from")
  [ "$from_rank" -ge 0 ] || continue
  while IFS=: read -r line include; do
    target=${include#*\"}
    target=${target%\"*}
    case "$target" in */*) ;; *) continue ;; esac
    to=$(place_of "$target")
    to_rank=$(rank_of "$to")
    [ "$to_rank" -ge 0 ] || continue
    if [ "$to" != "$from" ] && { [ "$to_rank" -gt "$from_rank" ] || [ "$to" = cli ]; }; then
      echo "$file:$line: $from includes $target, which stands above it" >&2
      faults=$((faults + 1))
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed 's/^\([0-9]*\):/\1:/')
done < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/\|^bench/')

if [ "$faults" -gt 0 ]; then
  echo "check-layers: $faults include(s) run up the layers" >&2
  exit 1
fi
echo "check-layers: every include runs down the layers"

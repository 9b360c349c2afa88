#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Ombrexa need,
# and only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqscintilla2-qt6-dev qt6-translations-l10n
  libgl-dev fonts-liberation
  # Start-up reads the font configuration ahead, on a thread of its own.
  libfontconfig-dev
  ocaml-nox
  # The Graphics library of the textbooks, and what shows that its window opens.
  libgraphics-ocaml-dev x11-utils
  # The external OCaml indenter the indent commands may use.
  ocp-indent
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils
  desktop-file-utils dpkg-dev file
  # scripts/check-package.sh: the package's checks, the MIME type as a desktop
  # looks it up, the manual pages shown.
  lintian appstream shared-mime-info xdg-utils libfile-mimeinfo-perl man-db
  xvfb xauth
  # bench_startup watches the windows as an X client.
  libxcb1-dev
  # useradd: the tests of what a user may write make the user ombrexa-test.
  passwd
  # scripts/test-windows.sh: the Qt-free layers built for Windows, tested under
  # Wine; GoogleTest is built for Windows from the googletest sources above.
  g++-mingw-w64-x86-64-posix wine64
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installation des paquets manquants : ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

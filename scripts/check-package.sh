#!/usr/bin/env bash
# Makes the Debian package from the build folder and holds it to the Debian
# tools' rules: lintian with no error and no warning, the catalogue entry
# (appstreamcli, without the network: its screenshots are published addresses)
# and the desktop entry valid, ".oml" known as OCaml source once the package's
# MIME file is in, both manual pages readable in English and in French.
# It builds nothing that scripts/build.sh has built: cpack only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${OMBREXA_BUILD_DIR:-$root/build}"
if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "check-package: no build in $build (run scripts/build.sh first)" >&2
  exit 1
fi
# The package's files are targets of the whole build; an up-to-date build
# makes this a no-op.
cmake --build "$build" --parallel "${OMBREXA_JOBS:-2}" --target ombrexa ombrexa-caml \
  ombrexa-scintilla ombrexa_icons ombrexa_manual_pages ombrexa_package_doc

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/ombrexa_*.deb)
echo "check-package: $(basename "$deb")"

status=0
fail() {
  echo "check-package: $*" >&2
  status=1
}

# Errors and warnings fail; the informational tags are shown for the reader.
lintian --display-info --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"

tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
appstreamcli validate --pedantic --no-net \
  "$tree/usr/share/metainfo/io.github.ombrexa.ombrexa.metainfo.xml" || fail "metainfo invalid"
desktop_report=$(desktop-file-validate "$tree/usr/share/applications/ombrexa.desktop" 2>&1) ||
  fail "desktop entry invalid"
if grep -qE 'error:|warning:' <<<"$desktop_report"; then fail "desktop entry: $desktop_report"; fi

# The MIME file, as the desktop reads it from a user's data folder.
data="$work/data"
mkdir -p "$data/mime/packages"
cp "$tree/usr/share/mime/packages/ombrexa.xml" "$data/mime/packages/"
XDG_DATA_HOME="$data" update-mime-database "$data/mime"
printf 'let x = 1;;\n' > "$work/essai.oml"
type=$(XDG_DATA_HOME="$data" XDG_CURRENT_DESKTOP= xdg-mime query filetype "$work/essai.oml")
[ "$type" = "text/x-ocaml" ] || fail "essai.oml is $type, not text/x-ocaml"

# `man ombrexa` in any locale: the English page is found in the default tree;
# the French one stands where a French locale looks first, and shows.
for page in ombrexa ombrexa-caml; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man -M "$tree/usr/share/man" "$page" 2>&1 | grep -q '^NAME' ||
    fail "man $page shows no English page"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$tree/usr/share/man/fr/man1/$page.1.gz" 2>&1 |
    grep -q '^NOM' || fail "the French page of $page does not show"
done

[ "$status" -eq 0 ] && echo "check-package: the package passes lintian, appstreamcli, desktop-file-validate, xdg-mime and man"
exit "$status"

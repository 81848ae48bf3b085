#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that everything a user needs is there:
# the program and its helper, the default theme, the manual, the man page, the desktop entry
# and its icon, the AppStream record, the thumbnailer entry and the licence; then runs the
# installed program's command line.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/tessaro bin/tessaro-window bin/tessaro-pictload share/tessaro/gfx/handdrawn.zip \
         share/tessaro/manual/index.html share/man/man1/tessaro.1 \
         share/applications/tessaro.desktop share/icons/hicolor/64x64/apps/tessaro.png \
         share/icons/hicolor/scalable/apps/tessaro.svg \
         share/metainfo/org.example.tessaro.metainfo.xml share/thumbnailers/tessaro.thumbnailer \
         share/doc/tessaro/copyright; do
  [[ -s "$prefix/$f" ]] || { echo "missing after install: $f" >&2; exit 1; }
done
# Every picture the manual shows is installed with it.
for img in $(grep -o 'src="[^"]*"' "$prefix/share/tessaro/manual/index.html" | cut -d'"' -f2); do
  [[ -s "$prefix/share/tessaro/manual/$img" ]] || { echo "manual picture missing: $img" >&2; exit 1; }
done
[[ "$("$prefix/bin/tessaro" -v)" == "2.4" ]]
# The desktop entry offers the program for PICT files and passes them on.
grep -q '^Exec=tessaro %F$' "$prefix/share/applications/tessaro.desktop"
grep -q '^MimeType=.*image/x-pict;' "$prefix/share/applications/tessaro.desktop"
# The AppStream record is valid and names the licence; the thumbnailer runs the program.
appstreamcli validate --no-net "$prefix/share/metainfo/org.example.tessaro.metainfo.xml" >/dev/null
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
  "$prefix/share/metainfo/org.example.tessaro.metainfo.xml"
grep -q '^Exec=tessaro --thumbnail=%s %i %o$' "$prefix/share/thumbnailers/tessaro.thumbnailer"
grep -q '^MimeType=image/x-pict;$' "$prefix/share/thumbnailers/tessaro.thumbnailer"
echo "install ok"

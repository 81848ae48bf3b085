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
# The library with its header and pkg-config file, which a C program builds and links with.
libdir=$(cd "$prefix" && find lib* -name libtessaro-pict.so.1 -printf '%h\n' | head -n1)
for f in "$libdir/libtessaro-pict.so" "$libdir/libtessaro-pict.so.1" include/tessaro-pict.h \
         "$libdir/pkgconfig/tessaro-pict.pc"; do
  [[ -e "$prefix/$f" ]] || { echo "missing after install: $f" >&2; exit 1; }
done
cat >"$prefix/probe.c" <<'PROBE'
#include <tessaro-pict.h>
#include <stdio.h>
int main(void) { puts(tessaro_pict_version()); return tessaro_pict_open(NULL, 0) == NULL; }
PROBE
flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs tessaro-pict)
# shellcheck disable=SC2086
cc "$prefix/probe.c" $flags -o "$prefix/probe"
[[ "$(LD_LIBRARY_PATH="$prefix/$libdir" "$prefix/probe")" == "2.4" ]]
# The two plugins, in the folders gdk-pixbuf and Qt look in, taken under the prefix.
loaders=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
[[ -s "$prefix/${loaders#/usr/}/libpixbufloader-pict.so" ]] ||
  { echo "missing after install: the gdk-pixbuf loader" >&2; exit 1; }
find "$prefix" -path '*/qt6/plugins/imageformats/libqpict.so' | grep -q . ||
  { echo "missing after install: the Qt plugin" >&2; exit 1; }
# The AppStream record is valid and names the licence; the thumbnailer runs the program.
appstreamcli validate --no-net "$prefix/share/metainfo/org.example.tessaro.metainfo.xml" >/dev/null
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
  "$prefix/share/metainfo/org.example.tessaro.metainfo.xml"
grep -q '^Exec=tessaro --thumbnail=%s %i %o$' "$prefix/share/thumbnailers/tessaro.thumbnailer"
grep -q '^MimeType=image/x-pict;$' "$prefix/share/thumbnailers/tessaro.thumbnailer"
echo "install ok"

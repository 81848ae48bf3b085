#!/usr/bin/env bash
# Makes the Debian package of the build with `cpack -G DEB` into a scratch folder (nothing is
# installed) and checks its contents: the programs, the library with its header and
# pkg-config file, both plugins where gdk-pixbuf and Qt look for them, the desktop files, the
# licence statement; dependencies computed by dpkg-shlibdeps; the ldconfig trigger.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null 2>"$out/cpack.err") ||
  { cat "$out/cpack.err" >&2; exit 1; }
deb=$(ls "$out"/tessaro_*_amd64.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$out/files"
loaders=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
for f in /usr/bin/tessaro /usr/bin/tessaro-window /usr/bin/tessaro-pictload \
         /usr/include/tessaro-pict.h "$loaders/libpixbufloader-pict.so" \
         /usr/share/applications/tessaro.desktop /usr/share/metainfo/org.example.tessaro.metainfo.xml \
         /usr/share/thumbnailers/tessaro.thumbnailer /usr/share/doc/tessaro/copyright \
         /usr/share/man/man1/tessaro.1 /usr/share/icons/hicolor/scalable/apps/tessaro.svg \
         /usr/share/tessaro/gfx/handdrawn.zip; do
  grep -qx "$f" "$out/files" || { echo "not in the package: $f" >&2; exit 1; }
done
for pattern in '/usr/lib/.*libtessaro-pict\.so\.1$' '/usr/lib/.*pkgconfig/tessaro-pict\.pc$' \
               '/usr/lib/.*/qt6/plugins/imageformats/libqpict\.so$'; do
  grep -q "$pattern" "$out/files" || { echo "not in the package: $pattern" >&2; exit 1; }
done
# Nothing outside /usr.
! grep -v '^/usr/\|^/$' "$out/files"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libfreetype6 libfontconfig1 libgdk-pixbuf-2.0-0 libqt6gui6; do
  [[ "$depends" == *"$library"* ]] || { echo "Depends lacks $library: $depends" >&2; exit 1; }
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers | grep -qx 'activate-noawait ldconfig'
echo "package ok"

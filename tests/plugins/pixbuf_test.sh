#!/usr/bin/env bash
# The gdk-pixbuf loader as GTK programs meet it: a loader cache made by gdk-pixbuf's own
# gdk-pixbuf-query-loaders for the built module, then gdk-pixbuf-thumbnailer (as file managers
# run it) and the C program calling gdk_pixbuf_new_from_file on the corpus.
# Usage: pixbuf_test.sh QUERY_LOADERS MODULE TEST_PROGRAM CORPUS
set -euo pipefail
query=$1 module=$2 program=$3 corpus=$4
if [[ ! -d "$corpus/valid" ]]; then
  echo "skipped: the PICT corpus is not at $corpus"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$query" "$module" >"$work/loaders.cache"
grep -q '"image/x-pict"' "$work/loaders.cache"
grep -q '"pict" "pct" "pic"' "$work/loaders.cache"
export GDK_PIXBUF_MODULE_FILE=$work/loaders.cache

# A thumbnail of at most 128 pixels a side, as the file manager asks for.
gdk-pixbuf-thumbnailer -s 128 "$corpus/valid/tm-carte.pict" "$work/thumb.png"
read -r width height < <(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[1:4] == b"PNG"
print(*struct.unpack(">II", data[16:24]))' "$work/thumb.png")
(( width <= 128 && height <= 128 && (width == 128 || height == 128) )) ||
  { echo "thumbnail is ${width}x${height}" >&2; exit 1; }
# A malformed file: the thumbnailer fails and says why, and writes nothing.
if gdk-pixbuf-thumbnailer -s 128 "$corpus/malformed/trunc-psharp-rgb32-halfpixels.pict" \
     "$work/bad.png" 2>"$work/bad.err"; then
  echo "a malformed picture gave a thumbnail" >&2; exit 1
fi
[[ ! -e "$work/bad.png" ]]

"$program" "$corpus"

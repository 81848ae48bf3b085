#!/usr/bin/env bash
# Sets up the machine, builds, and converts sample PICT pictures into a folder it prints.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
build=${TESSARO_BUILD_DIR:-$root/build}

# Sample pictures: ImageMagick's built-in images written as PICT files.
demo=$(mktemp -d "${TMPDIR:-/tmp}/tessaro-demo-XXXXXX")
mkdir -p "$demo/pictures/more" "$demo/converted"
convert rose: "PICT:$demo/pictures/rose.pict"
convert logo: -resize 50% "PICT:$demo/pictures/logo.pict"
convert wizard: "PICT:$demo/pictures/wizard.pct"
convert granite: "PICT:$demo/pictures/more/granite.pic"
convert netscape: "PICT:$demo/pictures/more/netscape.pict"

# Every picture of the folder and its subfolder into PNG, with a thin frame.
status=0
"$build/src/tessaro" -i "$demo/pictures" -o "$demo/converted" -c png \
  --fr-solid-left=4 --fr-solid-right=4 --fr-solid-top=4 --fr-solid-bottom=4 \
  --fr-solid-left-color=336699 --fr-solid-right-color=336699 \
  --fr-solid-top-color=336699 --fr-solid-bottom-color=336699 || status=$?

echo
echo "Input pictures: $demo/pictures"
echo "Converted pictures: $demo/converted"
(cd "$demo/converted" && find . -type f -printf '%P\t%s bytes\n' | sort)
echo "The window: $build/src/tessaro (needs a display; F1 there opens the user manual)"
exit "$status"

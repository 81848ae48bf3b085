#!/usr/bin/env bash
# Whole disks: the listing time of a volume of many files and the memory of a CD-sized image.
#
#   bash bench/disk.sh [--files N] [--cd-mib N] [--reps N] [--work DIR] [--quick]
#
# Makes, with the test writer, an HFS+ volume of N pictures (default 10,000, in folders of 100,
# every tenth an application with two 'PICT' resources) and a partitioned CD image of about
# 650 MiB (200 pictures and 4 MiB text files filling it), then prints a Markdown table: the
# median time of listing each (the disk readers alone, in tessaro-disk-bench), the peak memory
# of that process, and the wall time and peak memory of `tessaro` converting every picture of
# the CD image to PNG, beside the same pictures as loose files.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
files=10000
cd_mib=650
reps=5
work=${TMPDIR:-/tmp}/tessaro-bench
while (($#)); do
  case "$1" in
    --files) files=$2; shift 2 ;;
    --cd-mib) cd_mib=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --quick) cd_mib=100; reps=3; shift ;;
    *) echo "usage: $0 [--files N] [--cd-mib N] [--reps N] [--work DIR] [--quick]" >&2; exit 2 ;;
  esac
done
build=${TESSARO_BUILD:-$root/build}
[[ -f "$build/build.ninja" ]] || bash "$root/scripts/build.sh" >/dev/null
cmake --build "$build" --target tessaro tessaro-disk-bench >/dev/null
helper=$build/tests/containers/tessaro-disk-bench
tessaro=$build/src/tessaro

mkdir -p "$work/disks"
volume=$work/disks/volume-$files.img
cd=$work/disks/cd-$cd_mib.toast
[[ -f "$volume" ]] || "$helper" volume "$volume" "$files"
[[ -f "$cd" ]] || "$helper" cd "$cd" 200 "$cd_mib"

# The median of the listing's seconds, and the peak memory of the last run, over --reps runs.
list() {
  local runs=() out
  for ((r = 0; r < reps; r++)); do
    out=$("$helper" list "$1")
    runs+=("$(cut -d' ' -f2 <<<"$out")")
  done
  local median
  median=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n "$(((reps + 1) / 2))p")
  echo "$(cut -d' ' -f1 <<<"$out") $median $(cut -d' ' -f3 <<<"$out")"
}

echo
echo "## Whole disks"
echo
echo "| disk | size MiB | pictures | listing s (median of $reps) | peak RSS MiB |"
echo "|---|---:|---:|---:|---:|"
for disk in "$volume" "$cd"; do
  read -r items seconds rss < <(list "$disk")
  size=$(($(stat -c %s "$disk") >> 20))
  printf "| %s | %d | %d | %.3f | %.1f |\n" "$(basename "$disk")" "$size" "$items" "$seconds" \
    "$(echo "$rss / 1024" | bc -l)"
done

# Converting the CD image's pictures, and the same pictures as loose files.
loose=$work/disks/loose-200
if [[ ! -f "$loose/.complete" ]]; then
  rm -rf "$loose"
  mkdir -p "$loose"
  "$helper" loose "$loose" 200
  touch "$loose/.complete"
fi
echo
echo "| converting to PNG | pictures | wall s | peak RSS MiB |"
echo "|---|---:|---:|---:|"
for input in "$cd" "$loose"; do
  out=$(mktemp -d)
  /usr/bin/time -f "%e %M" -o "$work/disks/time.txt" "$tessaro" -i "$input" -o "$out" -c png -q \
    >/dev/null 2>&1 || true
  read -r wall rss <"$work/disks/time.txt"
  printf "| %s | %d | %.2f | %.1f |\n" "$(basename "$input")" "$(find "$out" -type f | wc -l)" \
    "$wall" "$(echo "$rss / 1024" | bc -l)"
  rm -rf "$out"
done

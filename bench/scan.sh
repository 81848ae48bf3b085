#!/usr/bin/env bash
# Folder-scan time with and without looking inside containers.
#
#   bash bench/scan.sh [--files N] [--reps N] [--work DIR] [--quick]
#
# Makes a folder of N unrelated files (default 100,000: photos, documents, sources, and one in
# ten without a name extension, as files copied from a Mac are), none of them a picture, and
# times `tessaro -i FOLDER` with --containers=none (the name rule alone) and with
# --containers=all (which also opens files without an extension and the wrappers' names),
# alternating the two run by run with a cold start each time. Prints a Markdown table of the
# median wall time of each and their ratio. The tool reports "No input file(s) found" for such
# a folder, so the time is the scan's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
files=100000
reps=5
work=${TMPDIR:-/tmp}/tessaro-bench
while (($#)); do
  case "$1" in
    --files) files=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --quick) files=10000; reps=3; shift ;;
    *) echo "usage: $0 [--files N] [--reps N] [--work DIR] [--quick]" >&2; exit 2 ;;
  esac
done
tessaro=${TESSARO_BIN:-$root/build/src/tessaro}
[[ -x "$tessaro" ]] || bash "$root/scripts/build.sh" >/dev/null

dir=$work/unrelated-$files
if [[ ! -f "$dir/.complete" ]]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 - "$dir" "$files" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
kinds = ["jpg", "txt", "html", "c", "pdf", "mp3", "doc", "", "png", "xml"]
for i in range(count):
    sub = os.path.join(folder, "d%03d" % (i // 1000))
    os.makedirs(sub, exist_ok=True)
    ext = kinds[i % len(kinds)]
    name = "file%06d" % i + ("." + ext if ext else "")
    with open(os.path.join(sub, name), "wb") as f:
        f.write(os.urandom(64) + b"not a picture\n" * 20)
PY
  touch "$dir/.complete"
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
declare -A times
for ((r = 0; r < reps; r++)); do
  for mode in none all; do
    start=$(date +%s.%N)
    "$tessaro" -i "$dir" -o "$out" -c png "--containers=$mode" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times[$mode]+="$(echo "$end - $start" | bc) "
  done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
none=$(echo "${times[none]}" | median)
all=$(echo "${times[all]}" | median)
echo
echo "### Folder scan of $files unrelated files (median of $reps)"
echo
echo "| --containers | wall s |"
echo "|---|---|"
echo "| none (name rule) | $none |"
echo "| all | $all |"
echo
echo "Ratio all / none: $(echo "scale=2; $all / $none" | bc)"

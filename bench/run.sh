#!/usr/bin/env bash
# Batch throughput and memory of tessaro against ImageMagick and GraphicsMagick on this machine.
#
#   bash bench/run.sh [--reps N] [--work DIR] [--quick]
#
# Makes the batches with ImageMagick (200 PICT files of 640x480, 20 of 4000x3000, 1000 small
# ones), then times each contender on each batch, alternating contenders run by run, and
# prints Markdown tables: wall and CPU time, files per second, peak resident memory, and the
# total output bytes, the ratio of tessaro's throughput to mogrify's and to GraphicsMagick's
# `gm mogrify` (minimum, median, maximum over the repetitions),
# tessaro's time against the encoding floor (FreeImage alone writing the same decoded pixels
# with the same settings). tessaro runs with its default number of workers and with --jobs=1;
# mogrify alone and as two processes over the two halves of a batch; and the peak memory of
# 1, 2 and 16 workers on the large batch, the cost of flushing each output to disk before it
# is published (the same runs under eatmydata, which makes the flushes no-ops), and the start-up
# of one small picture (median of 20 runs) close the report. Every side writes with equal
# settings: JPEG at quality 80 with 4:4:4
# sampling, PNG at zlib level 6 with adaptive filtering.
# --quick uses a tenth of each batch, for a check of the script itself.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reps=3
work=${TMPDIR:-/tmp}/tessaro-bench
scale=1
while (($#)); do
  case "$1" in
    --reps) reps=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --quick) scale=10; shift ;;
    *) echo "usage: $0 [--reps N] [--work DIR] [--quick]" >&2; exit 2 ;;
  esac
done

bash "$root/scripts/build.sh" >/dev/null
# GraphicsMagick is a contender only: installed here rather than by the project's setup.
if ! command -v gm >/dev/null; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "bench: GraphicsMagick (gm) is missing; install the graphicsmagick package" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends graphicsmagick >/dev/null
fi
tessaro=${TESSARO_BIN:-$root/build/src/tessaro}
convert=/usr/bin/convert
mogrify=/usr/bin/mogrify
gm=$(command -v gm)
timer=/usr/bin/time

mkdir -p "$work"

# make_batch NAME COUNT WIDTH HEIGHT: COUNT PICT files made from a few distinct pictures.
make_batch() {
  local dir=$work/$1 count=$2 w=$3 h=$4
  if [[ -f "$dir/.complete" ]] && (($(ls "$dir" | wc -l) == count)); then
    return
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  local sources=(rose: logo: wizard: netscape: granite:)
  local i
  for i in "${!sources[@]}"; do
    "$convert" "${sources[$i]}" -resize "${w}x${h}!" "PICT:$dir/seed$i.pict"
  done
  for ((i = 0; i < count; i++)); do
    cp "$dir/seed$((i % ${#sources[@]})).pict" "$dir/$(printf 'pic%05d.pict' "$i")"
  done
  rm "$dir"/seed*.pict
  touch "$dir/.complete"
}

echo "Preparing batches in $work ..." >&2
make_batch medium $((200 / scale)) 640 480
make_batch large $((20 / scale)) 4000 3000
make_batch small $((1000 / scale)) 96 64

# measure LABEL OUTDIR COMMAND...: runs once, prints "wall cpu maxrss_kb output_bytes".
measure() {
  local out=$2
  shift 2
  rm -rf "$out"
  mkdir -p "$out"
  local stats bytes
  stats=$(mktemp)
  "$timer" -f '%e %U %S %M' -o "$stats" "$@" >/dev/null 2>&1 || true
  bytes=$(find "$out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  awk -v bytes="$bytes" '{ printf "%s %.2f %s %s\n", $1, $2 + $3, $4, bytes }' "$stats"
  rm -f "$stats"
}

# Equal output settings on both sides.
#   JPEG: quality 80, no chroma subsampling (4:4:4).
#   PNG: zlib level 6; ImageMagick's and GraphicsMagick's quality 65 is level 6 with adaptive
#   filtering, which tessaro's writer does too (on libdeflate's level for that setting).
tessaro_settings() {
  case "$1" in
    jpg) echo --jpg-quality=80 --jpg-chroma=none ;;
    png) echo --png-compression=zlib6 ;;
  esac
}
magick_settings() {
  case "$1" in
    jpg) echo -quality 80 -sampling-factor 1x1 ;;
    png) echo -quality 65 ;;
  esac
}
# FreeImage save flags of the same settings: quality 80 | JPEG_SUBSAMPLING_444, and
# PNG_Z_DEFAULT_COMPRESSION.
floor_flags() {
  case "$1" in
    jpg) echo $((80 | 0x10000)) ;;
    png) echo 6 ;;
  esac
}

run_contender() {
  local name=$1 batch=$2 fmt=$3
  local out=$work/out-$name-$fmt in=$work/$batch
  # shellcheck disable=SC2046
  case "$name" in
    tessaro) measure "$name" "$out" "$tessaro" -i "$in" -o "$out" -c "$fmt" $(tessaro_settings "$fmt") -q ;;
    tessaro-1) measure "$name" "$out" "$tessaro" -i "$in" -o "$out" -c "$fmt" $(tessaro_settings "$fmt") -q --jobs=1 ;;
    mogrify) measure "$name" "$out" "$mogrify" -path "$out" -format "$fmt" $(magick_settings "$fmt") "$in"/*.pict ;;
    # gm mogrify puts each output at -output-directory + the input's path as given, so it is
    # given names relative to the batch's folder.
    gm) measure "$name" "$out" bash -c 'cd "$1" && gm=$2 out=$3 && shift 3 &&
          exec "$gm" mogrify -output-directory "$out" "$@" *.pict' _ "$in" "$gm" "$out" -format "$fmt" $(magick_settings "$fmt") ;;
    mogrify-2)
      # Two mogrify processes, each over one half of the batch.
      measure "$name" "$out" bash -c '
        out=$1 fmt=$2 in=$3
        shift 3
        files=("$in"/*.pict)
        half=$(((${#files[@]} + 1) / 2))
        /usr/bin/mogrify -path "$out" -format "$fmt" "$@" "${files[@]:0:half}" &
        /usr/bin/mogrify -path "$out" -format "$fmt" "$@" "${files[@]:half}" &
        wait' _ "$out" "$fmt" "$in" $(magick_settings "$fmt") ;;
    convert-loop)
      measure "$name" "$out" bash -c '
        in=$1 out=$2 fmt=$3
        shift 3
        for f in "$in"/*.pict; do
          b=${f##*/}
          /usr/bin/convert "$f" "$@" "$out/${b%.*}.$fmt"
        done' _ "$in" "$out" "$fmt" $(magick_settings "$fmt") ;;
  esac
}

# tessaro: the default number of workers (one per core, at most 16); tessaro-1: --jobs=1.
contenders=(tessaro tessaro-1 mogrify gm mogrify-2 convert-loop)
results=$work/results.txt
: >"$results"

for batch in medium large small; do
  files=$(ls "$work/$batch"/*.pict | wc -l)
  for fmt in png jpg; do
    for ((r = 1; r <= reps; r++)); do
      # Alternate the order run by run so no contender always runs on a warm cache.
      order=("${contenders[@]}")
      if ((r % 2 == 0)); then order=(convert-loop mogrify-2 gm mogrify tessaro-1 tessaro); fi
      for c in "${order[@]}"; do
        read -r wall cpu rss bytes < <(run_contender "$c" "$batch" "$fmt")
        echo "$batch $fmt $c $r $files $wall $cpu $rss $bytes" >>"$results"
        echo "  $batch/$fmt run $r $c: ${wall}s wall, ${cpu}s cpu, ${rss} KiB, $bytes bytes" >&2
      done
    done
  done
done

echo
echo "## Throughput ($reps repetitions each; medians; machine: $(nproc) cores)"
echo
echo "tessaro runs with its default number of workers (one per core), tessaro-1 with \`--jobs=1\`;"
echo "mogrify-2 is two mogrify processes, each over one half of the batch; gm is GraphicsMagick's"
echo "\`gm mogrify\`. Output MB is the total size of the files written."
echo
echo "Output settings, equal on both sides: JPEG quality 80, 4:4:4 (tessaro \`$(tessaro_settings jpg)\`,"
echo "ImageMagick \`$(magick_settings jpg)\`); PNG zlib level 6 (tessaro \`$(tessaro_settings png)\`,"
echo "ImageMagick \`$(magick_settings png)\`)."
echo
echo "| batch | format | contender | files | wall s | CPU s | files/s | peak RSS MiB | output MB |"
echo "|---|---|---|---:|---:|---:|---:|---:|---:|"
awk '
  { key = $1 " " $2 " " $3; n[key]++; wall[key, n[key]] = $6; cpu[key, n[key]] = $7;
    rss[key, n[key]] = $8; bytes[key] = $9; files[key] = $5; if (!(key in seen)) { seen[key] = 1; order[++k] = key } }
  function median(arr, key, cnt,   i, j, t, v) {
    for (i = 1; i <= cnt; i++) v[i] = arr[key, i]
    for (i = 1; i <= cnt; i++) for (j = i + 1; j <= cnt; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return (cnt % 2) ? v[(cnt + 1) / 2] : (v[cnt / 2] + v[cnt / 2 + 1]) / 2
  }
  END {
    for (i = 1; i <= k; i++) {
      key = order[i]; split(key, p, " ")
      w = median(wall, key, n[key]); c = median(cpu, key, n[key]); m = median(rss, key, n[key])
      printf "| %s | %s | %s | %d | %.2f | %.2f | %.1f | %.1f | %.2f |\n", p[1], p[2], p[3], files[key], w, c, (w > 0 ? files[key] / w : 0), m / 1024, bytes[key] / 1e6
    }
  }' "$results"

for measure_field in 6 7; do
echo
if ((measure_field == 6)); then
  echo "## tessaro throughput / the other's throughput (per repetition pair, wall time)"
else
  echo "## The same in CPU time (steadier when the machine is busy)"
fi
echo
echo "| batch | format | tessaro | against | min | median | max |"
echo "|---|---|---|---|---:|---:|---:|"
for pair in "tessaro mogrify" "tessaro mogrify-2" "tessaro gm" "tessaro-1 mogrify" "tessaro-1 mogrify-2" "tessaro-1 gm"; do
  read -r ours theirs <<<"$pair"
  awk -v field="$measure_field" -v ours="$ours" -v theirs="$theirs" '
    $3 == ours { t[$1 " " $2, $4] = $field }
    $3 == theirs { m[$1 " " $2, $4] = $field; keys[$1 " " $2] = 1; reps[$1 " " $2] = ($4 > reps[$1 " " $2] ? $4 : reps[$1 " " $2]) }
    END {
      for (key in keys) {
        cnt = 0
        delete v
        for (r = 1; r <= reps[key]; r++) if (t[key, r] > 0) v[++cnt] = m[key, r] / t[key, r]
        for (i = 1; i <= cnt; i++) for (j = i + 1; j <= cnt; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
        med = (cnt % 2) ? v[(cnt + 1) / 2] : (v[cnt / 2] + v[cnt / 2 + 1]) / 2
        split(key, p, " ")
        printf "| %s | %s | %s | %s | %.2f | %.2f | %.2f |\n", p[1], p[2], ours, theirs, v[1], med, v[cnt]
      }
    }' "$results" | sort
done
done

timing_build=$work/build-timing
# The work folder outlives checkouts; a timing build configured from another source tree is
# made afresh rather than refused by CMake.
if [[ -f "$timing_build/CMakeCache.txt" ]] &&
  ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$timing_build/CMakeCache.txt"; then
  rm -rf "$timing_build"
fi
cmake -S "$root" -B "$timing_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARO_STAGE_TIMING=ON -DTESSARO_BUILD_TESTS=OFF -DTESSARO_BUILD_BENCH=ON >/dev/null
cmake --build "$timing_build" --target tessaro tessaro-encode-floor >/dev/null

echo
echo "## tessaro against the encoding floor (FreeImage alone saving the same decoded pixels)"
echo
echo "| batch | format | floor wall s | tessaro wall s (median) | ratio | floor CPU s | tessaro CPU s (median) | ratio |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
for batch in medium large small; do
  for fmt in png jpg; do
    rm -rf "$work/out-floor"
    mkdir -p "$work/out-floor"
    read -r floor floor_cpu _ < <("$timing_build/bench/tessaro-encode-floor" "$work/$batch" \
      "$work/out-floor" "$fmt" "$(floor_flags "$fmt")")
    awk -v b="$batch" -v f="$fmt" -v floor="$floor" -v floorcpu="$floor_cpu" '
      function median(v, n,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      }
      $1 == b && $2 == f && $3 == "tessaro" { w[++n] = $6; c[n] = $7 }
      END {
        mw = median(w, n); mc = median(c, n)
        printf "| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", b, f, floor, mw,
          (floor > 0 ? mw / floor : 0), floorcpu, mc, (floorcpu > 0 ? mc / floorcpu : 0)
      }' "$results"
  done
done
echo
echo "## Where tessaro's time goes (medium batch, --jobs=1; a TESSARO_STAGE_TIMING build)"
echo
for fmt in png jpg; do
  rm -rf "$work/out-timing"
  mkdir -p "$work/out-timing"
  echo "### $fmt"
  echo
  # shellcheck disable=SC2046
  "$timing_build/src/tessaro" -i "$work/medium" -o "$work/out-timing" -c "$fmt" \
    $(tessaro_settings "$fmt") -q --jobs=1 2>&1 >/dev/null | grep '^|'
  echo
done

echo "## Peak memory of tessaro against batch size (png)"
echo
echo "| files | peak RSS MiB |"
echo "|---:|---:|"
for count in 10 100 1000; do
  dir=$work/size-$count
  if [[ ! -d "$dir" ]]; then
    mkdir -p "$dir"
    for ((i = 0; i < count; i++)); do
      cp "$work/small/$(ls "$work/small" | grep pict | head -1)" "$dir/$(printf 'p%05d.pict' "$i")"
    done
  fi
  read -r _ _ rss < <(measure tessaro "$work/out-size" "$tessaro" -i "$dir" -o "$work/out-size" -c png -q)
  printf "| %d | %.1f |\n" "$count" "$(echo "$rss" | awk '{ print $1 / 1024 }')"
done

echo
echo "## Peak memory of tessaro against the number of workers (large batch, 4000x3000, png)"
echo
echo "| workers | wall s | peak RSS MiB |"
echo "|---:|---:|---:|"
for jobs in 1 2 16; do
  read -r wall _ rss < <(measure tessaro "$work/out-jobs" "$tessaro" -i "$work/large" -o "$work/out-jobs" -c png -q --jobs="$jobs")
  printf "| %d | %.2f | %.1f |\n" "$jobs" "$wall" "$(echo "$rss" | awk '{ print $1 / 1024 }')"
done

echo
echo "## Cost of flushing each output to disk before it is published (png, median of $reps)"
echo
echo "tessaro flushes every output's data (and its folder) before the rename that publishes it;"
echo "the same run under \`eatmydata\`, which turns those flushes into no-ops, shows what they cost."
echo
echo "| batch | files | wall s | wall s without flushes | cost per file ms |"
echo "|---|---:|---:|---:|---:|"
for batch in medium small; do
  files=$(ls "$work/$batch"/*.pict | wc -l)
  synced=()
  unsynced=()
  for ((r = 1; r <= reps; r++)); do
    read -r wall _ _ < <(measure tessaro "$work/out-sync" "$tessaro" -i "$work/$batch" -o "$work/out-sync" -c png -q)
    synced+=("$wall")
    read -r wall _ _ < <(measure tessaro "$work/out-sync" eatmydata "$tessaro" -i "$work/$batch" -o "$work/out-sync" -c png -q)
    unsynced+=("$wall")
  done
  a=$(printf '%s\n' "${synced[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  b=$(printf '%s\n' "${unsynced[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  awk -v batch="$batch" -v n="$files" -v a="$a" -v b="$b" \
    'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f |\n", batch, n, a, b, (a - b) * 1000 / n }'
done

# one_run COMMAND...: runs once into $work/out-one, prints "wall_ms maxrss_kb" (the wall time
# from the shell, finer than time's).
one_run() {
  local stats start end
  stats=$(mktemp)
  rm -rf "$work/out-one"
  mkdir -p "$work/out-one"
  start=$(date +%s%N)
  "$timer" -f '%M' -o "$stats" "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $(tail -1 "$stats")"
  rm -f "$stats"
}

echo
echo "## One small picture (96x64, png): medians of 20 runs"
echo
echo "| contender | wall ms | peak RSS MiB |"
echo "|---|---:|---:|"
one=$work/one
mkdir -p "$one"
cp "$work/small/$(ls "$work/small" | grep pict | head -1)" "$one/one.pict"
for c in tessaro mogrify gm; do
  # shellcheck disable=SC2046
  for ((i = 0; i < 20; i++)); do
    case "$c" in
      tessaro) one_run "$tessaro" -i "$one/one.pict" -o "$work/out-one" -c png $(tessaro_settings png) -q ;;
      mogrify) one_run "$mogrify" -path "$work/out-one" -format png $(magick_settings png) "$one/one.pict" ;;
      gm) (cd "$one" && one_run "$gm" mogrify -output-directory "$work/out-one" -format png $(magick_settings png) one.pict) ;;
    esac
  done >"$work/one-runs.txt"
  # The middle two of the sorted values, each column on its own.
  wall=$(cut -d' ' -f1 "$work/one-runs.txt" | sort -n | sed -n '10p;11p' | awk '{ s += $1 } END { print s / 2 }')
  rss=$(cut -d' ' -f2 "$work/one-runs.txt" | sort -n | sed -n '10p;11p' | awk '{ s += $1 } END { print s / 2048 }')
  printf "| %s | %.1f | %.1f |\n" "$c" "$wall" "$rss"
done

# The folder scan with and without looking inside containers.
if ((scale > 1)); then
  bash "$root/bench/scan.sh" --work "$work" --quick
else
  bash "$root/bench/scan.sh" --work "$work" --reps "$reps"
fi

# Whole disks: a volume of many files listed, a CD-sized image scanned and converted.
if ((scale > 1)); then
  bash "$root/bench/disk.sh" --work "$work" --quick
else
  bash "$root/bench/disk.sh" --work "$work" --reps "$reps"
fi

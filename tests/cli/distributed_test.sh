#!/usr/bin/env bash
# The GNU parallel recipe of docs/distributed.md on this machine: the corpus converted in
# parts by --shard, two local job slots (--sshlogin 2/:), must give the files of one whole run,
# byte for byte and name for name, and the parts' reports together the whole run's report.
set -euo pipefail
tessaro=$1
corpus=$2
if [[ ! -d "$corpus/valid" ]]; then
  echo "PICT corpus not found at $corpus, skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/whole" "$work/parts" "$work/reports"
# Inputs of one name in two folders and in two extensions, so that the parts must keep the
# names one whole run gives them ("a (2).png").
mkdir -p "$work/in/more"
cp "$corpus"/valid/* "$work/in/"
first=$(ls "$work/in" | grep -m1 '\.pict$')
cp "$work/in/$first" "$work/in/more/$first"
cp "$work/in/$first" "$work/in/${first%.pict}.pct"

status=0
"$tessaro" -q -i "$work/in" -o "$work/whole" -c png --report="$work/whole.jsonl" || status=$?
[[ $status -le 2 ]] || { echo "the whole run ended with $status" >&2; exit 1; }

N=5
seq 0 $((N - 1)) |
  parallel --will-cite --sshlogin 2/: --joblog "$work/parts.log" \
    "$tessaro" -q -i "$work/in" -o "$work/parts" -c png \
      --shard={}/$N --report="$work/reports/part-{}.jsonl" || true
cat "$work"/reports/part-*.jsonl > "$work/parts.jsonl"

# Every part ran and ended as a run over its items can (0, or 2 when some failed).
[[ $(tail -n +2 "$work/parts.log" | wc -l) -eq $N ]] || { cat "$work/parts.log" >&2; exit 1; }
if tail -n +2 "$work/parts.log" | awk '$7 != 0 && $7 != 2 { bad = 1 } END { exit !bad }'; then
  echo "a part ended with an unexpected status:" >&2
  cat "$work/parts.log" >&2
  exit 1
fi
# The parts are not all in one: at least two wrote something.
used=0
for part in "$work"/reports/part-*.jsonl; do
  [[ -s "$part" ]] && used=$((used + 1))
done
[[ $used -ge 2 ]] || { echo "only $used part(s) took items" >&2; exit 1; }

# Same files, same names, same bytes.
diff -r "$work/whole" "$work/parts"
# Same records once the output folder and the time are set aside; each item exactly once.
normal() {
  sed -E -e 's/, "milliseconds": [0-9]+\}$/}/' -e "s#\"$work/(whole|parts)/#\"OUT/#g" "$1" | sort
}
diff <(normal "$work/whole.jsonl") <(normal "$work/parts.jsonl")
[[ $(wc -l < "$work/whole.jsonl") -ge 10 ]]
echo "$N parts over $(wc -l < "$work/whole.jsonl") items: outputs and reports equal one whole run"

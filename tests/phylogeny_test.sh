#!/usr/bin/env bash
# The phylogeny file of whole runs, read by Python's plain CSV reader, and
# the data file's lineage columns worked out again from it, generation by
# generation (tests/phylogeny_check.py): one fish with one survivor, three
# fish all surviving their first turnover, the defaults, and a tank of 200.
set -euo pipefail
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while read -r args; do
  # shellcheck disable=SC2086 # the settings, word by word
  "$runner" $args --data "$work/data.csv" --phylogeny "$work/tree.csv" > /dev/null
  if ! said=$(python3 "$(dirname "$0")/phylogeny_check.py" "$work/data.csv" "$work/tree.csv"); then
    echo "$args: $said" >&2
    exit 1
  fi
  echo "$args: $said"
done <<'ROWS'
--seed 7 --generations 30 --set fish=1 --set survivors=1
--seed 6 --generations 30 --set fish=3 --set survivors=3
--seed 5 --generations 40
--seed 9 --generations 12 --set fish=200 --set survivors=60 --set pellets=100 --set width=2000 --set height=1500
ROWS

#!/usr/bin/env bash
# Runs a libFuzzer binary for a while from the kept inputs. New inputs and
# any crash go to a temporary folder, never into the repository; a crash
# is copied to build-fuzz/ and fails the run.
#   tools/fuzz.sh FUZZER SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
fuzzer=$1
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/found"
if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     -artifact_prefix="$work/found/" "$work/corpus" tests/fuzz/corpus tests/fuzz/regressions \
     > "$work/log" 2>&1; then
  tail -40 "$work/log"
  mkdir -p build-fuzz/found
  cp "$work"/found/* build-fuzz/found/ 2>/dev/null || true
  echo "fuzz: the loader broke; the input is in build-fuzz/found/" >&2
  exit 1
fi
grep -E '^stat::(number_of_executed_units|new_units_added)' "$work/log" | sed 's/^/fuzz: /'
echo "fuzz: $seconds s without a fault"

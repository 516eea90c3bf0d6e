#!/usr/bin/env bash
# Runs the tank loader's fuzzer for a while: from small tanks written anew,
# the kept inputs of tests/fuzz, and the corpus of earlier runs (kept in the
# build folder, never in the repository), with the format's dictionary. A
# crash is copied to BUILDFOLDER/found/ and fails the run.
#   tools/fuzz.sh BUILDFOLDER SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds" "$work/found" "$build/corpus"
"$build/neurotank-fuzz-seeds" "$work/seeds"
# The kept corpus grows with every run; past a few thousand inputs, keep
# only those that still add something, so a run's start stays short.
if [ "$(find "$build/corpus" -type f | wc -l)" -gt 3000 ]; then
  mkdir "$work/merged"
  "$build/neurotank-fuzz-tankfile" -merge=1 "$work/merged" "$build/corpus" > "$work/merge.log" 2>&1 &&
    rm -rf "$build/corpus" && mv "$work/merged" "$build/corpus"
fi
if ! "$build/neurotank-fuzz-tankfile" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     -mutate_depth=2 -dict=tests/fuzz/tankfile.dict -artifact_prefix="$work/found/" \
     "$build/corpus" "$work/seeds" tests/fuzz/corpus tests/fuzz/regressions > "$work/log" 2>&1; then
  tail -40 "$work/log"
  mkdir -p "$build/found"
  cp "$work"/found/* "$build/found/" 2>/dev/null || true
  echo "fuzz: the loader broke; the input is in $build/found/" >&2
  exit 1
fi
grep -E '^stat::(number_of_executed_units|new_units_added)' "$work/log" | sed 's/^/fuzz: /'
echo "fuzz: $seconds s without a fault"

#!/usr/bin/env bash
# Shows that the fuzz stage bites: puts back, one at a time, faults that a
# loader of tank files could have (a check removed), and expects `make
# fuzz`'s fuzzer to find each within its time from a fresh corpus. Works on
# a scratch copy of the tree; run on demand (make fuzzproof), not in CI.
#   tools/fuzz-proof.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
scratch=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$scratch"' EXIT
tar -c --exclude='./build*' --exclude='./.git' --exclude='./tests/web/node_modules' . | tar -x -C "$scratch"
(cd "$scratch" && cmake --preset sanitize > configure.log)

# name | a check of tank/tankfile.cpp (a Perl pattern) | what the fault
# leaves in its place: the check gone as it would really go, whatever it
# counts kept. (A neuron or a connection in two networks is each kept out
# by the other's check and the template's wiring too: a tank that passes
# all but one of them needs more than one fault; a fish without a node is
# given one as the tank loads, which no later look can tell from a fish
# that had one: the unit tests' table of damaged tanks holds every check.)
faults=(
  'neuron position|if \(p >= t\.neurons\.size\(\)\) return r\.fail\("neuron position[^\n]*\n|'
  'connection position|if \(p >= t\.connections\.size\(\)\)\n\s*return r\.fail\([^\n]*\n|'
  'brain range|if \(b >= t\.nets\.size\(\)\) return r\.fail\([^\n]*\n|'
  'shared brain|if \(brainowned\[b\]\+\+\) return r\.fail\([^\n]*\n|brainowned[b]++;\n'
  'fish id twice|if \(!ids\.insert\(f\.id\)\.second\) return r\.fail\([^\n]*\n|ids.insert(f.id);\n'
  'node of no parent|if \(p == at\.end\(\)\) return r\.fail\([^\n]*\n|'
)
file="$scratch/tank/tankfile.cpp"
cp "$file" "$scratch/tankfile.cpp.good"
missed=0
for f in "${faults[@]}"; do
  name=${f%%|*}
  rest=${f#*|}
  pattern=${rest%|*}
  replacement=${rest##*|}
  cp "$scratch/tankfile.cpp.good" "$file"
  PATTERN=$pattern REPLACEMENT=$replacement perl -0pi -e 's/$ENV{PATTERN}/$ENV{REPLACEMENT} =~ s{\\n}{\n}gr/e' "$file"
  if cmp -s "$file" "$scratch/tankfile.cpp.good"; then
    echo "fuzz-proof: the fault '$name' no longer applies to tank/tankfile.cpp" >&2
    exit 2
  fi
  cmake --build "$scratch/build-asan" -j "$(nproc)" --target neurotank-fuzz-tankfile neurotank-fuzz-seeds > "$scratch/build.log" 2>&1 ||
    { tail -20 "$scratch/build.log"; exit 2; }
  rm -rf "$scratch/corpus" "$scratch/seeds" "$scratch/found"
  mkdir -p "$scratch/corpus" "$scratch/seeds" "$scratch/found"
  "$scratch/build-asan/neurotank-fuzz-seeds" "$scratch/seeds"
  start=$(date +%s)
  if "$scratch/build-asan/neurotank-fuzz-tankfile" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -mutate_depth=2 -dict=tests/fuzz/tankfile.dict -artifact_prefix="$scratch/found/" \
       "$scratch/corpus" "$scratch/seeds" tests/fuzz/corpus tests/fuzz/regressions > "$scratch/fuzz.log" 2>&1; then
    echo "fuzz-proof: MISSED '$name' in $seconds s"
    missed=1
  else
    reason=$(grep -m1 -E 'ERROR: AddressSanitizer|runtime error|tank loader:|Assertion|deadly signal' "$scratch/fuzz.log" || true)
    echo "fuzz-proof: found '$name' in $(( $(date +%s) - start )) s: $reason"
  fi
done
exit $missed

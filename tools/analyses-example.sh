#!/usr/bin/env bash
# The worked questions of docs/analyses.md, on seed 5: its tank at step 0
# and at generation 300, assayed; generation 300 against generation 0 and
# against generation 100 (each way round); the longest-lived fish of
# generation 300 knocked out piece by piece; and the run's Muller plot
# (its first 20 generations) and that fish's line of descent. Writes
# docs/muller.svg and docs/knockouts.svg; the numbers go to standard output
# and the files to build/analyses-example.
set -euo pipefail
cd "$(dirname "$0")/.."
runner=build/neurotank-headless analyze=build/neurotank-analyze
out=${OUT:-build/analyses-example}
[ -x "$analyze" ] || { echo "analyses-example: build $analyze first (make headless)" >&2; exit 1; }
rm -rf "$out" && mkdir -p "$out"
"$runner" --seed 5 --steps 0 --save "$out/g0.tank" > /dev/null
"$runner" --seed 5 --generations 100 --save "$out/g100.tank" > /dev/null
"$runner" --seed 5 --generations 300 --save "$out/g300.tank" --phylogeny "$out/tree.csv" > /dev/null
"$analyze" assay "$out/g0.tank" "$out/g300.tank" --out "$out/assay"
"$analyze" compete "$out/g300.tank" "$out/g0.tank" --generations 20 --out "$out/compete"
"$analyze" compete "$out/g300.tank" "$out/g0.tank" --generations 20 --swap --out "$out/compete-swapped"
"$analyze" compete "$out/g300.tank" "$out/g100.tank" --generations 20 --out "$out/compete-100"
"$analyze" compete "$out/g300.tank" "$out/g100.tank" --generations 20 --swap --out "$out/compete-100-swapped"
"$analyze" knockout "$out/g300.tank" --out "$out/knockout" | tee "$out/knockout.txt"
"$analyze" muller "$out/tree.csv" --generations 20 --out docs/muller.svg
fish=$(sed -n 's/^fish \([0-9]*\) of .*/\1/p' "$out/knockout.txt")
"$analyze" descent "$out/tree.csv" --fish "$fish" --out "$out/descent.csv"
cp "$out/knockout/knockouts.svg" docs/knockouts.svg
echo "the files in $out; wrote docs/muller.svg and docs/knockouts.svg"

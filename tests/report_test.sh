#!/usr/bin/env bash
# The report's comparisons on a real sweep, worked out again with SciPy
# (tests/report_check.py): two settings of two values each, one job left
# unfinished (its seed is left out of its pairs, and the report says so);
# a hunger rate that halves a fish's life must be told apart, by each
# measure's own numbers; and a pair of two seeds a side cannot tell.
set -euo pipefail
build=$1
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf 'hungerrate = 0.001, 0.002\npellets = 21, 40\nseeds = 1-10\ngenerations = 20\n' > "$work/e.experiment"
"$build/neurotank-sweep" run "$work/e.experiment" --out "$work/s" > "$work/run.out"
# A job that did not finish: its tank gone.
rm "$work/s/runs/hungerrate-0.002_pellets-40_seed-10/tank.txt"
"$build/neurotank-sweep" report "$work/s" > "$work/report.out"
grep -q "1 job has not finished and is left out: hungerrate-0.002_pellets-40_seed-10" "$work/report.out" ||
  { cat "$work/report.out"; fail "the unfinished job is not named"; }
for measure in length eaten_per_1000 mean_life eaten_per_1000_life; do
  "$build/neurotank-sweep" report "$work/s" --measure "$measure" > "$work/$measure.out"
  /usr/bin/python3 "$here/report_check.py" "$work/s" 20 "$measure" || fail "$measure: the report differs from SciPy"
done
# Two settings varied: their medians against each other, each combination
# named by its settings ("hungerrate 0.002, pellets 40").
grep -q "^median length of each hungerrate (down) and pellets (across):" "$work/length.out" ||
  { cat "$work/length.out"; fail "no table of the two settings"; }
grep -q "^hungerrate 0.002, pellets 40 *9 " "$work/length.out" || { cat "$work/length.out"; fail "the combination's label"; }
[ -s "$work/s/report-mean_life.svg" ] && [ -s "$work/s/comparisons-mean_life.csv" ] && [ -s "$work/s/report.svg" ] ||
  fail "each measure's files side by side"
# A Muller plot of each finished job, none of the unfinished one.
[ "$(find "$work/s/muller" -name '*.svg' | wc -l)" = 39 ] || fail "Muller plots: $(ls "$work/s/muller")"
grep -q '<polygon' "$work/s/muller/hungerrate-0.001_pellets-21_seed-1.svg" || fail "a Muller plot without bands"
[ ! -e "$work/s/muller/hungerrate-0.002_pellets-40_seed-10.svg" ] || fail "the unfinished job's Muller plot"
grep -q '^<rect x="0" y="0" width="1100" height="[0-9]*" fill="#ffffff"/>' "$work/s/report.svg" ||
  fail "the picture has no background"
# Half the life: told apart with ten seeds, Holm's adjustment included
# (runs replay exactly: these seeds always give p = 0.0058, Holm 0.023);
# nine seeds where one job is left out.
told='p (= 0\.00[0-9]*|< 0\.0001) \(Holm (0\.0[0-4][0-9]*|< 0\.0001)\)'
grep -E "^  hungerrate 0.001 vs 0.002 \(pellets 21\): median .* \(10 seeds\), $told" "$work/length.out" ||
  { cat "$work/length.out"; fail "a halved life is not told apart"; }
grep -E "^  hungerrate 0.001 vs 0.002 \(pellets 40\): median .* \(9 seeds\), p = " "$work/length.out" ||
  { cat "$work/length.out"; fail "the pair with a seed left out"; }
awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i }
         $col["first"] == "hungerrate-0.002_pellets-21" && $col["second"] == "hungerrate-0.002_pellets-40" {
           if ($col["n_first"] != 9 || $col["n_second"] != 9) exit 1; found = 1 }
         END { exit !found }' "$work/s/comparisons.csv" || fail "comparisons.csv: the seeds both finished"
# Two seeds a side: too few to tell.
printf 'pellets = 21, 40\nseeds = 1-2\ngenerations = 4\n' > "$work/few.experiment"
"$build/neurotank-sweep" run "$work/few.experiment" --out "$work/few" > /dev/null
"$build/neurotank-sweep" report "$work/few" > "$work/few.out"
grep -q "pellets 21 vs 40: 2 and 2 seeds finished, 2 of them in both: too few to tell" "$work/few.out" || { cat "$work/few.out"; fail "two seeds told"; }
echo "the report's comparisons agree with SciPy"

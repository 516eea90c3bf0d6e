#!/usr/bin/env bash
# neurotank-analyze as a user runs it: the same files on one thread and on
# three; its statistics worked out again by SciPy from its own CSV files;
# wrong command lines, tanks and files refused early with status 2 and
# nothing written; Ctrl-C leaving no file under its final name; names with
# blanks, quotes and shell words taken as names; and the Muller plot and a
# line of descent of a run's phylogeny.
set -euo pipefail
bin=$1
runner=$bin/neurotank-headless
analyze=$bin/neurotank-analyze
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

"$runner" --seed 5 --steps 0 --save t0.tank > /dev/null
"$runner" --seed 5 --generations 30 --save g30.tank --phylogeny tree.csv > /dev/null
"$runner" --seed 5 --steps 0 --set width=1000 --save wide.tank > /dev/null
head -c 300 g30.tank > damaged.tank

echo "the same files on any number of threads"
for threads in 1 3; do
  "$analyze" assay t0.tank g30.tank --seeds 5 --out "assay-$threads" --threads "$threads" > /dev/null 2>&1
  "$analyze" compete g30.tank t0.tank --seeds 4 --generations 3 --phylogenies --out "compete-$threads" \
    --threads "$threads" > /dev/null 2>&1
  "$analyze" knockout g30.tank --seeds 2 --cap 3000 --out "knockout-$threads" --threads "$threads" > /dev/null 2>&1
done
for what in assay compete knockout; do
  diff -r "$what-1" "$what-3" > /dev/null || fail "$what differs on three threads"
done
for seed in 1 2 3 4; do
  [ -s "compete-1/phylogeny-$seed.csv" ] || fail "compete --phylogenies: $(ls compete-1)"
done
[ "$(wc -l < assay-1/assay.csv)" = $((1 + 5 * 21 + 5 * 22)) ] || fail "assay.csv: a row a fish and seed"

echo "the statistics again by SciPy"
/usr/bin/python3 - "$work" <<'PY'
import csv, sys, warnings
import numpy as np
from scipy import stats
warnings.simplefilter("ignore")
work = sys.argv[1]
def rows(name):
    return list(csv.DictReader(open(f"{work}/{name}")))
# Each seed's median lifetime, tank 2 against tank 1.
med = {}
for r in rows("assay-1/assay.csv"):
    med.setdefault((r["tank"], r["seed"]), []).append(float(r["lifetime"]))
x = [np.median(v) for (t, s), v in sorted(med.items()) if t == "2"]
y = [np.median(v) for (t, s), v in sorted(med.items()) if t == "1"]
c = rows("assay-1/assay-comparison.csv")[0]
mw = stats.mannwhitneyu(x, y, alternative="two-sided", method="auto")
assert abs(float(c["p"]) - mw.pvalue) <= 1e-12 * max(1, mw.pvalue), (c["p"], mw.pvalue)
assert float(c["u"]) == mw.statistic
assert float(c["difference"]) == np.median(x) - np.median(y)
# The shares after the last generation, against one half.
shares = rows("compete-1/shares.csv")
last = max(int(r["generation"]) for r in shares)
end = [float(r["from_a"]) / float(r["fish"]) for r in shares if int(r["generation"]) == last]
s = rows("compete-1/compete-summary.csv")[0]
assert float(s["median_share"]) == np.median(end)
d = [v - 0.5 for v in end]
if all(v == 0 for v in d):
    assert s["p"] == "nan", s["p"]
else:
    w = stats.wilcoxon(d)
    assert abs(float(s["p"]) - w.pvalue) <= 1e-12, (s["p"], w.pvalue)
# Every share again from its seed's phylogeny, by the side column.
for seed in sorted({r["seed"] for r in shares}):
    tree = rows(f"compete-1/phylogeny-{seed}.csv")
    for r in (r for r in shares if r["seed"] == seed):
        g = int(r["generation"])
        here = [t for t in tree if int(t["origin_time"]) <= g and (t["destruction_time"] == "" or int(t["destruction_time"]) >= g)]
        assert len(here) == int(r["fish"]), (seed, g)
        assert sum(t["side"] == "A" for t in here) == int(r["from_a"]), (seed, g)
# A knockout's effect: the medians of the seeds' medians, knocked out minus intact.
life = {}
for r in rows("knockout-1/knockout-lifetimes.csv"):
    life.setdefault(r["knockout"], []).append(float(r["median_life"]))
for k in rows("knockout-1/knockouts.csv"):
    assert float(k["effect"]) == np.median(life[k["knockout"]]) - np.median(life["intact"]), k
print("agrees")
PY

echo "two tanks of other settings: said"
"$analyze" assay t0.tank wide.tank --seeds 1 --out other > other.txt 2>&1
grep -qF "the fresh tanks differ in width: 800 for t0.tank, 1000 for wide.tank" other.txt || fail "$(cat other.txt)"

echo "refused early, nothing written"
refused() {  # WHAT-IT-SAYS ARGS...
  local says=$1 status=0; shift
  "$analyze" "$@" > out.txt 2> err.txt || status=$?
  [ "$status" = 2 ] || fail "$*: status $status, not 2 ($(cat err.txt))"
  grep -qF -- "$says" err.txt || fail "$*: said '$(cat err.txt)', not '$says'"
  [ ! -e never ] || fail "$*: wrote into its folder"
}
refused "assay takes one tank, or two" assay --out never
refused "--seeds takes a whole number from 1 to 10000, not '0'" assay t0.tank --out never --seeds 0
refused "--seeds takes a whole number from 1 to 10000, not '10001'" assay t0.tank --out never --seeds 10001
refused "--generations takes a whole number from 1 to 100000, not '0'" compete t0.tank g30.tank --out never --generations 0
refused "--generations takes a whole number from 1 to 100000" compete t0.tank g30.tank --out never --generations 100001
refused "the tanks do not fit together: t0.tank is 800 by 600, wide.tank 1000 by 600" compete t0.tank wide.tank --out never
refused "damaged.tank" assay damaged.tank --out never
refused "fish 999999 is not in g30.tank, which holds" knockout g30.tank --out never --fish 999999
refused "--swap is not assay's option" assay t0.tank --out never --swap
refused "goes past the last seed" assay t0.tank --out never --seed 4294967295 --seeds 2
refused "unknown command 'frobnicate'" frobnicate
refused "fish 99999 is not in the file" descent tree.csv --out never --fish 99999
refused "not a phylogeny file" muller g30.tank --out never
refused "needs --out" knockout g30.tank
refused "no setting is named 'colour'" assay t0.tank --out never --set colour=red
refused "--set fish: a population assay takes every fish" assay t0.tank --out never --set fish=5

echo "Ctrl-C: no file under its final name"
stopped() {  # FOLDER ARGS...: run, stop once FOLDER holds a .part file or exists
  local folder=$1 status=0 until=$((SECONDS + 60)); shift
  "$analyze" "$@" > /dev/null 2>&1 &
  local pid=$!
  until compgen -G "$folder/*.part" > /dev/null || { [ -d "$folder" ] && [ "${wantpart:-0}" = 0 ]; }; do
    kill -0 "$pid" 2> /dev/null || fail "$* ended before it could be stopped"
    [ "$SECONDS" -lt "$until" ] || fail "$*: not started within a minute"
    sleep 0.05
  done
  kill -INT "$pid"
  wait "$pid" || status=$?
  [ "$status" = 130 ] || fail "$*: stopped with status $status, not 130"
  [ -z "$(ls "$folder")" ] || fail "$*: left $(ls "$folder")"
}
stopped stop1 knockout g30.tank --seeds 2000 --out stop1 --threads 2
wantpart=1 stopped stop2 compete g30.tank t0.tank --generations 100000 --phylogenies --out stop2 --threads 2

echo "names with blanks, quotes and shell words"
odd="we ird, \"q\" 'q' \$(touch pwned) ;touch pwned"
mkdir "$odd"
cp g30.tank "$odd/$odd.tank"
"$analyze" assay "$odd/$odd.tank" --seeds 2 --out "$odd/out put" > /dev/null 2>&1 || fail "an odd name"
"$analyze" muller tree.csv --out "$odd/m \$x.svg" > /dev/null || fail "an odd name for muller"
[ ! -e pwned ] && [ ! -e "$odd/pwned" ] || fail "a name ran as a command"
/usr/bin/python3 - "$odd" <<'PY' || fail "the tank's name in assay-summary.csv"
import csv, sys
odd = sys.argv[1]
row = next(csv.DictReader(open(f"{odd}/out put/assay-summary.csv")))
assert row["file"] == f"{odd}/{odd}.tank", row["file"]
PY

echo "a Muller plot and a line of descent"
"$analyze" muller tree.csv --out muller.svg > /dev/null
grep -q '^<svg' muller.svg || fail "muller.svg is no SVG"
[ "$(grep -c '<polygon' muller.svg)" -ge 2 ] || fail "muller.svg: fewer than two founders' bands"
last=$(tail -n 1 tree.csv | cut -d, -f1)
"$analyze" descent tree.csv --fish "$last" --out line.csv > /dev/null
/usr/bin/python3 - tree.csv line.csv "$last" <<'PY' || fail "the line of descent"
import ast, csv, sys
tree = {int(r["id"]): r for r in csv.DictReader(open(sys.argv[1]))}
line = [(int(r["id"]), int(r["origin_time"])) for r in csv.DictReader(open(sys.argv[2]))]
assert line[-1][0] == int(sys.argv[3])
assert ast.literal_eval(tree[line[0][0]]["ancestor_list"]) == []
for (parent, _), (child, born) in zip(line, line[1:]):
    assert ast.literal_eval(tree[child]["ancestor_list"]) == [parent]
    assert int(tree[child]["origin_time"]) == born
PY
echo "all agree"

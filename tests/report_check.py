#!/usr/bin/python3
"""Works a sweep's comparisons out again with SciPy from its jobs' data
files, and holds DIR/comparisons.csv to them: each job's outcome (the
median of the measure over the last tenth of the generations), the seeds
each pair shares, U, p (scipy.stats.mannwhitneyu, two-sided, method auto),
A12, Holm's adjustment over the pairs, and Kruskal-Wallis. Exits 1 naming
the first difference.

    report_check.py DIR GENERATIONS [MEASURE]
"""
import csv
import glob
import math
import os
import sys

import numpy as np
from scipy import stats


def outcome(path, measure, generations):
    lines = [l for l in open(path) if not l.startswith("#")]
    tenth = (generations + 9) // 10
    values = []
    for r in csv.DictReader(lines):
        g = int(r["generation"])
        if g < generations - tenth or g >= generations:
            continue
        if measure == "eaten_per_1000":
            v = float(r["eaten"]) / float(r["length"]) * 1000
        elif r.get(measure, "") == "":
            continue
        else:
            v = float(r[measure])
        values.append(v)
    return float(np.median(values)) if values else None


def main(folder, generations, measure):
    jobs = {}
    for data in glob.glob(os.path.join(folder, "runs", "*", "data.csv")):
        # Finished jobs only: those with their final tank.
        if not os.path.exists(os.path.join(os.path.dirname(data), "tank.txt")):
            continue
        name = os.path.basename(os.path.dirname(data))
        combo, seed = name.rsplit("seed-", 1)
        combo = combo.rstrip("_") or "default"
        v = outcome(data, measure, generations)
        if v is not None:
            jobs.setdefault(combo, {})[int(seed)] = v
    name = "comparisons.csv" if measure == "length" else f"comparisons-{measure}.csv"
    rows = list(csv.DictReader(open(os.path.join(folder, name))))
    pairs = [r for r in rows if r["test"] == "mann-whitney"]
    ps = []
    for r in pairs:
        a, b = jobs[r["first"]], jobs[r["second"]]
        common = sorted(set(a) & set(b))
        x = [a[s] for s in common]
        y = [b[s] for s in common]
        assert int(r["n_first"]) == len(x) and int(r["n_second"]) == len(y), r
        assert math.isclose(float(r["median_first"]), np.median(x)), r
        if len(x) < 3:
            assert r["p"] == "", r
            continue
        res = stats.mannwhitneyu(x, y, alternative="two-sided", method="auto")
        wins = sum((p > q) + 0.5 * (p == q) for p in x for q in y) / (len(x) * len(y))
        for name, want in (("u", res.statistic), ("p", res.pvalue), ("a12", wins)):
            if not math.isclose(float(r[name]), float(want), rel_tol=1e-9, abs_tol=1e-12):
                print(f"{r['first']} vs {r['second']}: {name} is {r[name]}, SciPy gives {want}")
                return 1
        ps.append((float(res.pvalue), r))
    order = sorted(range(len(ps)), key=lambda i: ps[i][0])
    running = 0.0
    for rank, i in enumerate(order):
        running = max(running, min(1.0, (len(ps) - rank) * ps[i][0]))
        if not math.isclose(float(ps[i][1]["p_holm"]), running, rel_tol=1e-9):
            print(f"Holm: {ps[i][1]['p_holm']} where {running}")
            return 1
    for r in rows:
        if r["test"] != "kruskal-wallis" or r["p"] == "":
            continue
        groups = [list(jobs[c].values()) for c in r["first"].split(" ")]
        res = stats.kruskal(*groups)
        if not math.isclose(float(r["p"]), res.pvalue, rel_tol=1e-9) or not math.isclose(float(r["u"]), res.statistic, rel_tol=1e-9):
            print(f"Kruskal-Wallis {r['first']}: H {r['u']} p {r['p']}, SciPy {res.statistic} {res.pvalue}")
            return 1
    print(f"{len(pairs)} pairs and the Kruskal-Wallis tests agree with SciPy")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]), sys.argv[3] if len(sys.argv) > 3 else "length"))

#!/usr/bin/env python3
"""Reads a run's phylogeny file as any CSV reader would (each ancestor_list
parsed as a list) and works out, for every finished generation, the
lineage columns of the data file from it: founders, mrca_generation and
depth over the fish that go on after that generation. Exits 1, saying
where, if the data file says otherwise.

    phylogeny_check.py DATAFILE PHYLOGENYFILE
"""
import ast
import csv
import sys


def main(datapath, treepath):
    with open(treepath, newline="") as f:
        rows = list(csv.DictReader(f))
    fish = {}
    for r in rows:
        ancestors = ast.literal_eval(r["ancestor_list"])
        assert isinstance(ancestors, list) and len(ancestors) <= 1, r
        fid = int(r["id"])
        assert fid not in fish, f"id {fid} twice"
        fish[fid] = {
            "parent": ancestors[0] if ancestors else None,
            "origin": int(r["origin_time"]),
            "gone": int(r["destruction_time"]) if r["destruction_time"] else None,
            "founder": int(r["founder"]),
            "depth": int(r["depth"]),
        }
    for fid, f in fish.items():
        if f["parent"] is None:
            assert f["founder"] == fid and f["depth"] == 0, fid
        else:
            p = fish[f["parent"]]
            assert f["founder"] == p["founder"] and f["depth"] == p["depth"] + 1, fid
            assert f["origin"] > p["origin"], fid

    def line(fid):
        out = []
        while fid is not None:
            out.append(fid)
            fid = fish[fid]["parent"]
        return out

    with open(datapath, newline="") as f:
        data = [l for l in f if not l.startswith("#")]
    checked = 0
    for r in csv.DictReader(data):
        g = int(r["generation"])
        living = [i for i, f in fish.items() if f["origin"] <= g + 1 and (f["gone"] is None or f["gone"] > g)]
        founders = len({fish[i]["founder"] for i in living})
        common = None
        for i in living:
            ancestors = set(line(i))
            common = ancestors if common is None else common & ancestors
        mrca = str(fish[max(common)]["origin"]) if common else ""
        depth = sum(fish[i]["depth"] for i in living) / len(living)
        got = (int(r["founders"]), r["mrca_generation"], float(r["depth"]))
        if got[0] != founders or got[1] != mrca or abs(got[2] - depth) > 1e-6 * max(1.0, depth):
            print(f"generation {g}: the data file has {got}, the phylogeny gives {(founders, mrca, depth)}")
            return 1
        checked += 1
    if checked == 0:
        print("no generation to check")
        return 1
    print(f"{checked} generations agree; {len(fish)} fish")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))

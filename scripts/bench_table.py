#!/usr/bin/env python3
"""Pairs each benchmark with its baseline and writes the ratio table.

A benchmark named "X/ours..." is paired with "X/baseline..." (the same suffix). A benchmark may
also report its own pair through the counters "ours_ns" and "baseline_ns" (then it stands alone).
Benchmarks without a pair are reported with baseline_ns null."""
import json
import sys


def ns(b):
    unit = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b["real_time"] * unit


def main(raw_path, out_path):
    data = json.load(open(raw_path))
    runs = [b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    by_name = {b["name"]: b for b in runs}
    rows = []
    for b in runs:
        name = b["name"]
        if "ours_ns" in b and "baseline_ns" in b:
            o, base = b["ours_ns"], b["baseline_ns"]
            rows.append({"name": name, "ours_ns": o, "baseline_ns": base, "ratio": o / base if base else None})
            continue
        if "/baseline" in name:
            continue
        pair = name.replace("/ours", "/baseline", 1) if "/ours" in name else None
        if pair and pair in by_name:
            o, base = ns(b), ns(by_name[pair])
            rows.append({"name": name.replace("/ours", "", 1), "ours_ns": o, "baseline_ns": base, "ratio": o / base})
        else:
            rows.append({"name": name, "ours_ns": ns(b), "baseline_ns": None, "ratio": None})
    json.dump(rows, open(out_path, "w"), indent=2)
    w = max([len(r["name"]) for r in rows] + [4])
    print(f"{'name':<{w}}  {'ours_ns':>14}  {'baseline_ns':>14}  {'ratio':>7}")
    for r in rows:
        base = f"{r['baseline_ns']:14.1f}" if r["baseline_ns"] is not None else f"{'-':>14}"
        ratio = f"{r['ratio']:7.3f}" if r["ratio"] is not None else f"{'-':>7}"
        print(f"{r['name']:<{w}}  {r['ours_ns']:14.1f}  {base}  {ratio}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

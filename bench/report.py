#!/usr/bin/env python3
"""Collects the figures of one benchmark run and prints them as one table.

usage:
  report.py median HYPERFINE_JSON
  report.py merge OUT_JSON HYPERFINE_JSON...   one result of all the runs of the inputs (same command)
  report.py ratio ROWS LABEL JSON REF_LABEL REF_JSON TARGET
      TARGET is "max:0.2" (ratio at most 0.2) or "range:1.8:2.2" (ratio inside the range).
  report.py value ROWS LABEL TEXT TARGET_TEXT MET     a figure that is not a ratio
  report.py table ROWS
  report.py annotate BINARY   (filter) names the exported neighbours of unnamed library addresses
ROWS is a file of JSON lines that the run appends to.
"""
import bisect
import json
import os
import pathlib
import re
import statistics
import subprocess
import sys


def median(path):
    return json.loads(pathlib.Path(path).read_text())["results"][0]["median"]


def merge(out, inputs):
    """Joins the runs that hyperfine measured in several turns into one result of the same shape."""
    parts = [json.loads(pathlib.Path(p).read_text())["results"][0] for p in inputs]
    if not parts or len({p["command"] for p in parts}) != 1:
        raise SystemExit(f"report.py merge: expected the results of one command, got {len(parts)} file(s)")
    times = [t for p in parts for t in p["times"]]
    merged = {"command": parts[0]["command"], "mean": statistics.fmean(times),
              "stddev": statistics.stdev(times) if len(times) > 1 else 0.0, "median": statistics.median(times),
              "min": min(times), "max": max(times), "times": times,
              "exit_codes": [c for p in parts for c in p.get("exit_codes", [])], "turns": len(parts)}
    pathlib.Path(out).write_text(json.dumps({"results": [merged]}, indent=2) + "\n")


def seconds(s):
    return f"{s:.2f} s" if s >= 1 else f"{s * 1000:.1f} ms"


def add(rows, row):
    with open(rows, "a") as out:
        out.write(json.dumps(row) + "\n")


def ratio_row(label, run_json, ref_label, ref_json, target):
    run, ref = median(run_json), median(ref_json)
    r = run / ref
    kind, *bounds = target.split(":")
    if kind == "max":
        target_text, met = f"≤ {bounds[0]}×", r <= float(bounds[0])
    else:
        lo, hi = map(float, bounds)
        target_text, met = f"{lo:g}–{hi:g}×", lo <= r <= hi
    return {"run": label, "time": seconds(run), "reference": ref_label, "ref_time": seconds(ref), "ratio": f"{r:.2f}×",
            "target": target_text, "met": "yes" if met else "no"}


def table(rows):
    rows = [json.loads(line) for line in pathlib.Path(rows).read_text().splitlines() if line]
    header = {"run": "run", "time": "tidewall", "reference": "reference", "ref_time": "ref. median",
              "ratio": "ratio", "target": "target", "met": "met"}
    columns = list(header)
    widths = {c: max(len(r.get(c, "")) for r in [header, *rows]) for c in columns}
    right = {"time", "ref_time", "ratio"}
    for r in [header, *rows]:
        cells = [r.get(c, "").rjust(widths[c]) if c in right else r.get(c, "").ljust(widths[c]) for c in columns]
        print("| " + " | ".join(cells) + " |")


def libraries(binary):
    """Maps the file name of each shared library the binary loads to its real path."""
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=False).stdout
    paths = (m.group(1) for m in re.finditer(r"=> (/\S+)", out))
    return {os.path.basename(os.path.realpath(p)): os.path.realpath(p) for p in paths}


def exported(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True, check=False).stdout
    symbols = sorted((int(f[0], 16), f[2]) for f in (line.split() for line in out.splitlines())
                     if len(f) == 3 and f[1] in "Tt")
    return [a for a, _ in symbols], [n for _, n in symbols]


def annotate(binary):
    """A library without debug symbols shows its static functions as bare addresses; naming the
    exported functions around them tells which part of the library the time went to."""
    libs, tables = libraries(binary), {}
    for line in sys.stdin:
        m = re.search(r"(\S+\.so[.\d]*)\s+\[\.\]\s+0x([0-9a-f]+)", line)
        if m and m.group(1) in libs:
            addrs, names = tables.setdefault(m.group(1), exported(libs[m.group(1)]))
            i = bisect.bisect(addrs, int(m.group(2), 16))
            before = names[i - 1] if i > 0 else "start"
            after = names[i] if i < len(names) else "end"
            line = f"{line.rstrip()}  (between {before} and {after})\n"
        elif len(line) > 140:
            line = line[:139] + "…\n"  # a template's full name tells no more than its start
        sys.stdout.write(line)


def main():
    command, *args = sys.argv[1:]
    if command == "median":
        print(f"{median(args[0]):.6f}")
    elif command == "merge":
        merge(args[0], args[1:])
    elif command == "ratio":
        add(args[0], ratio_row(*args[1:6]))
    elif command == "value":
        rows, label, text, target_text, met = args[:5]
        add(rows, {"run": label, "time": text, "target": target_text, "met": met})
    elif command == "table":
        table(args[0])
    elif command == "annotate":
        annotate(args[0])
    else:
        raise SystemExit(f"report.py: unknown command {command}")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Time the catalogue build and the load of one model's parameter rows.

    bench_generate.py [--source data/catalogue] [--runs 200]

Prints the generation time (best and median of a few builds into a temporary folder) and
the time of the editor's load query for the model with the most rows (median of --runs
executions, each fetching every row), plus the load of one list's choices.
Targets: generation under 5 s, one model's rows under 20 ms.
"""

from __future__ import annotations

import argparse
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent

LOAD = "SELECT * FROM qryTabParams WHERE Series = ? AND Model = ? AND REV = ? ORDER BY SortOrder"
CHOICES = "SELECT * FROM qryExtraData WHERE Series = ? AND Model = ? AND Parameter = ? AND REV = ?"


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", type=Path, default=HERE)
    ap.add_argument("--runs", type=int, default=200)
    ap.add_argument("--builds", type=int, default=3)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "VQ.vqd"
        times = []
        for _ in range(args.builds):
            t0 = time.perf_counter()
            res = subprocess.run([sys.executable, str(args.source / "generate.py"), "--source", str(args.source),
                                  "--output", str(out), "--manual", str(Path(tmp) / "ref.md")],
                                 capture_output=True, text=True)
            times.append(time.perf_counter() - t0)
            if res.returncode != 0:
                print(res.stderr, file=sys.stderr)
                return 1
        print(f"generation (with manual): best {min(times):.3f} s, median {statistics.median(times):.3f} s "
              f"over {args.builds} builds; target < 5 s")

        con = sqlite3.connect(out)
        series, model, rev, rows = con.execute(
            "SELECT Series, Model, Rev, COUNT(*) AS n FROM tblDriveParameters GROUP BY Series, Model, Rev"
            " ORDER BY n DESC LIMIT 1").fetchone()
        con.close()
        # A fresh connection per load, as each reader in the program opens its own.
        samples = []
        for _ in range(args.runs):
            t0 = time.perf_counter()
            c = sqlite3.connect(out)
            got = c.execute(LOAD, (series, model, rev)).fetchall()
            c.close()
            samples.append((time.perf_counter() - t0) * 1000)
            assert len(got) == rows
        print(f"getParamData query, {series}/{model}/{rev} ({rows} rows), connect + query + fetch: "
              f"median {statistics.median(samples):.3f} ms, max {max(samples):.3f} ms over {args.runs} runs; "
              f"target < 20 ms")
        samples = []
        for _ in range(args.runs):
            t0 = time.perf_counter()
            c = sqlite3.connect(out)
            got = c.execute(CHOICES, (series, model, "302", rev)).fetchall()
            c.close()
            samples.append((time.perf_counter() - t0) * 1000)
        print(f"getExtraData query, P3.02 ({len(got)} choices): median {statistics.median(samples):.3f} ms "
              f"over {args.runs} runs")
    return 0


if __name__ == "__main__":
    sys.exit(main())

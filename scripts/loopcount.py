#!/usr/bin/env python3
"""Instructions per iteration of benchmark loops counted under callgrind.

Run one benchmark case alone, its loop marked with CountedLoop:

  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=cg.%p \\
      build-rel/<dir>/<bench> --benchmark_filter='^BM_Case$' --benchmark_min_time=0.2s
  python3 scripts/loopcount.py cg.*

Each run of the case is dumped as its own file (described "iterations=N");
the run with the most iterations stands for the case.
"""
import re
import sys


def read(path):
    iterations = instructions = None
    with open(path, errors="replace") as f:
        for line in f:
            m = re.match(r"desc: Trigger: Client Request: iterations=(\d+)", line)
            if m:
                iterations = int(m.group(1))
            m = re.match(r"(?:summary|totals): (\d+)", line)
            if m:
                instructions = int(m.group(1))
    return iterations, instructions


def main(paths):
    runs = []
    for p in paths:
        it, ir = read(p)
        if it and ir is not None:
            runs.append((it, ir, p))
    if not runs:
        print("no counted loop in", " ".join(paths))
        return 1
    for it, ir, p in sorted(runs):
        print(f"{p}: {it} iterations, {ir} instructions, {ir / it:,.0f} per iteration")
    it, ir, p = max(runs)
    print(f"per iteration: {ir / it:,.0f} ({p})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

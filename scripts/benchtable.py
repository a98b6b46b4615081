#!/usr/bin/env python3
"""Every benchmark case of a build, program beside its raw side, as a table.

    scripts/benchtable.py BUILD [--save FILE.json] [--repetitions N]
                          [--only REGEX] [--cpu CORE] [--lock FILE]
    scripts/benchtable.py --table AFTER.json [--before BEFORE.json]

Each case and its raw side run together in a process of their own (one size
per process), repeated N times in random interleaved order so that neither
side always runs first (see benchpairs.py). --save keeps the medians (a run
that stops goes on where it stopped); --table prints them, beside those of an
older build with --before. Medians of real and CPU time; ratios are
program / raw.
--cpu pins every process to one core (taskset), so that other work on the
machine does not share its caches.
"""
import argparse
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchpairs import case_key, run  # noqa: E402

SCALE = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def binaries(build):
    out = []
    for root, _, files in os.walk(build):
        for f in files:
            p = os.path.join(root, f)
            if f.endswith("_bench") and os.access(p, os.X_OK) and "CMakeFiles" not in p:
                out.append(p)
    return sorted(out)


def listed(binary):
    r = subprocess.run([binary, "--benchmark_list_tests"], capture_output=True, text=True, timeout=600)
    return [l.strip() for l in r.stdout.splitlines() if l.strip()]


def groups(names):
    """Cases grouped by what they measure and their size: [(key, [names])]."""
    by = {}
    for n in names:
        by.setdefault(case_key(n)[0], []).append(n)
    return sorted(by.items())


def medians(benchmarks):
    runs = {}
    for b in benchmarks:
        if b.get("error_occurred"):
            print("# %s: %s" % (b["name"], b.get("error_message")), file=sys.stderr)
            continue
        if b.get("run_type") != "iteration":
            continue
        f = SCALE[b["time_unit"]]
        runs.setdefault(b["run_name"], []).append((b["real_time"] * f, b["cpu_time"] * f))
    med = {}
    for n, v in runs.items():
        rs, cs = sorted(r for r, _ in v), sorted(c for _, c in v)
        med[n] = (rs[len(rs) // 2], cs[len(cs) // 2])
    return med


def measure(binary, names, reps, cpu, lock=None):
    flt = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    binary_cmd = [binary]
    if cpu is not None:
        binary_cmd = ["taskset", "-c", str(cpu)] + binary_cmd
    if lock:
        binary_cmd = ["flock", "-w", "3600", lock] + binary_cmd
    try:
        return medians(run_cmd(binary_cmd, flt, reps))
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        print("# %s %s: %s" % (binary, flt, e), file=sys.stderr)
        return {}


def run_cmd(cmd, flt, reps):
    # benchpairs.run takes a binary path; a command with a pinning prefix is
    # passed through the same way by wrapping it in a small shell.
    if len(cmd) == 1:
        return run(cmd[0], flt, reps, 0)
    wrapper = "/tmp/benchtable-%d.sh" % os.getpid()
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec %s \"$@\"\n" % " ".join(cmd))
    os.chmod(wrapper, 0o755)
    try:
        return run(wrapper, flt, reps, 0)
    finally:
        os.unlink(wrapper)


def figures(med, names):
    prog = [n for n in names if case_key(n)[1] is None and n in med]
    raw = [n for n in names if case_key(n)[1] is not None and n in med]
    rows = []
    for p in prog or [None]:
        for r in raw or [None]:
            rows.append((p and med[p], r and med[r], p, r))
    return rows


def fmt(v):
    return "—" if v is None else ("%.3f" % v if v < 100 else "%.0f" % v)


def ratio(a, b):
    return "—" if not a or not b else "%.2f (%.2f)" % (a[0] / b[0], a[1] / b[1])


def table(before, after, out):
    """Rows of program / raw before and after from two measurement files."""
    both = before is not None
    if both:
        print("| case | raw side | before: program · raw ms | ratio (cpu) | after: program · raw ms | ratio (cpu) |", file=out)
        print("|---|---|---|---|---|---|", file=out)
    else:
        print("| case | raw side | program ms | raw ms | ratio (cpu) |", file=out)
        print("|---|---|---|---|---|", file=out)
    for label in sorted(after):
        names, med = after[label]["names"], after[label]["med"]
        old = before.get(label, {}).get("med", {}) if both else {}
        programs = [n for n in names if case_key(n)[1] is None]
        for pa, ra, p, r in figures(med, names):
            raw_token = case_key(r)[1] if r else ""
            shown = label if len(programs) < 2 else "%s (%s)" % (label, p.split("/")[0])
            if both:
                pb = old.get(p) if p else None
                rb = old.get(r) if r else None
                print("| %s | %s | %s · %s | %s | %s · %s | %s |" % (
                    shown, raw_token, fmt(pb and pb[0]), fmt(rb and rb[0]), ratio(pb, rb),
                    fmt(pa and pa[0]), fmt(ra and ra[0]), ratio(pa, ra)), file=out)
            else:
                print("| %s | %s | %s | %s | %s |" % (shown, raw_token, fmt(pa and pa[0]), fmt(ra and ra[0]),
                                                     ratio(pa, ra)), file=out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", help="a build folder to measure, or with --table the measurements after")
    ap.add_argument("--repetitions", type=int, default=3)
    ap.add_argument("--only", help="measure only the groups whose key matches")
    ap.add_argument("--cpu", type=int)
    ap.add_argument("--lock", help="hold this lock file (flock) while each process runs")
    ap.add_argument("--save", help="keep the medians in this JSON file (added to as groups finish)")
    ap.add_argument("--table", action="store_true", help="BUILD and --before are JSON files: print the table")
    ap.add_argument("--before")
    a = ap.parse_args()
    if a.table:
        load = lambda p: json.load(open(p)) if p else None
        table(load(a.before), load(a.build), sys.stdout)
        return
    saved = json.load(open(a.save)) if a.save and os.path.exists(a.save) else {}
    for binary in binaries(a.build):
        for key, names in groups(listed(binary)):
            label = os.path.basename(binary) + " " + key
            if (a.only and not re.search(a.only, label)) or label in saved:
                continue
            saved[label] = {"names": names, "med": measure(binary, names, a.repetitions, a.cpu, a.lock)}
            if a.save:
                tmp = a.save + ".tmp"
                with open(tmp, "w") as f:
                    json.dump(saved, f, indent=1)
                os.replace(tmp, a.save)
            else:
                table(None, {label: saved[label]}, sys.stdout)


if __name__ == "__main__":
    main()

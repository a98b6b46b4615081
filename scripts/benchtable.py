#!/usr/bin/env python3
"""Every benchmark case of a build, program beside its raw side, as a table.

    scripts/benchtable.py BUILD [--save FILE.json] [--repetitions N] [--processes P]
                          [--min-time S] [--only REGEX] [--cpu CORE] [--lock FILE]
    scripts/benchtable.py --table AFTER.json [--before BEFORE.json]

Each case and its raw side run together in P processes of their own (one
size per process, 3 by default), one after the other, each repeating them N
times in random interleaved order so that neither side always runs first
(see benchpairs.py). --save keeps each process's medians (a run that stops
goes on where it stopped); --table prints them, beside those of an older
build with --before: the median over the processes of each side's median
(real time), and the ratio program / raw as the median of the processes'
ratios with their spread (lowest–highest), for real and CPU time.
A raw side that checked it runs the program's very statements (it reports
the counter `same_statements`, the number of statements compared) is marked
so in the table; a raw side whose work is not SQL (a bare window, a zip
command, libzip and pugixml, libcurl: it reports the counter `no_sql`)
cannot be checked so and is marked "no SQL"; any other raw side is marked
"unchecked". A case without a raw side shows the program's figure alone.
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


def checked(benchmarks):
    """{name: statements compared} of the cases that report same_statements."""
    out = {}
    for b in benchmarks:
        if b.get("run_type") == "iteration" and not b.get("error_occurred") and b.get("same_statements"):
            out[b["run_name"]] = int(b["same_statements"])
    return out


def not_sql(benchmarks):
    """Names of the cases that report no_sql (a raw side whose work is not
    SQL, which no statement trace can check)."""
    return sorted({b["run_name"] for b in benchmarks
                   if b.get("run_type") == "iteration" and not b.get("error_occurred") and b.get("no_sql")})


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


def measure(binary, names, reps, cpu, lock=None, min_time=0):
    """(medians, checked, not SQL) of one process running the cases `names`."""
    flt = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    binary_cmd = [binary]
    if cpu is not None:
        binary_cmd = ["taskset", "-c", str(cpu)] + binary_cmd
    if lock:
        binary_cmd = ["flock", "-w", "3600", lock] + binary_cmd
    try:
        benchmarks = run_cmd(binary_cmd, flt, reps, min_time)
        return medians(benchmarks), checked(benchmarks), not_sql(benchmarks)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        print("# %s %s: %s" % (binary, flt, e), file=sys.stderr)
        return {}, {}, []


def run_cmd(cmd, flt, reps, min_time=0):
    # benchpairs.run takes a binary path; a command with a pinning prefix is
    # passed through the same way by wrapping it in a small shell.
    if len(cmd) == 1:
        return run(cmd[0], flt, reps, min_time)
    wrapper = "/tmp/benchtable-%d.sh" % os.getpid()
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec %s \"$@\"\n" % " ".join(cmd))
    os.chmod(wrapper, 0o755)
    try:
        return run(wrapper, flt, reps, min_time)
    finally:
        os.unlink(wrapper)


def runs_of(entry):
    """The per-process medians of a saved group (older files kept one)."""
    if entry is None:
        return []
    return entry.get("runs") or ([entry["med"]] if entry.get("med") else [])


def middle(values):
    v = sorted(values)
    return v[len(v) // 2] if v else None


def pair(entry, p, r):
    """Figures of program case p beside raw side r over a group's processes:
    (program ms, raw ms, [real ratios], [cpu ratios]), medians of real time."""
    runs = runs_of(entry)
    pm = middle([m[p][0] for m in runs if p and p in m])
    rm = middle([m[r][0] for m in runs if r and r in m])
    real = [m[p][0] / m[r][0] for m in runs if p in m and r in m and m[r][0]]
    cpu = [m[p][1] / m[r][1] for m in runs if p in m and r in m and m[r][1]]
    return pm, rm, real, cpu


def fmt(v):
    return "—" if v is None else ("%.3f" % v if v < 100 else "%.0f" % v)


def spread(ratios):
    if not ratios:
        return "—"
    lo, mid, hi = min(ratios), middle(ratios), max(ratios)
    return "%.2f" % mid if len(ratios) == 1 else "%.2f (%.2f–%.2f)" % (mid, lo, hi)


def statements(entry, r):
    if not r:
        return ""
    n = (entry or {}).get("checked", {}).get(r)
    if n:
        return "same (%d)" % n
    return "no SQL" if r in (entry or {}).get("not_sql", []) else "unchecked"


def rows(entry):
    """(program, raw) name pairs of a group: every program case beside every
    raw side, a case without a raw side alone."""
    names = entry["names"]
    seen = set()
    for m in runs_of(entry):
        seen.update(m)
    prog = [n for n in names if case_key(n)[1] is None and n in seen]
    raw = [n for n in names if case_key(n)[1] is not None and n in seen]
    return [(p, r) for p in prog or [None] for r in raw or [None]], len(prog)


def counterpart(entry, name):
    """The case of an older run that stands where `name` stands: the same
    name, or the one of the same key and raw side whose name before its
    arguments is the same (a case whose way of running changed, such as a
    fixed iteration count added)."""
    if not entry or not name:
        return None
    names = entry.get("names", [])
    if name in names:
        return name
    key, raw = case_key(name)
    base = name.split("/")[0]
    same = [n for n in names if case_key(n) == (key, raw)]
    return next((n for n in same if n.split("/")[0] == base), same[0] if len(same) == 1 else None)


def table(before, after, out):
    """Rows of program / raw (and before) from two measurement files."""
    both = before is not None
    head = "| case | raw side | statements | program ms | raw ms | ratio | ratio CPU |"
    if both:
        head += " before: program ms | raw ms | ratio | ratio CPU |"
    print(head, file=out)
    print("|" + "---|" * (head.count("|") - 1), file=out)
    for label in sorted(after):
        entry = after[label]
        pairs, programs = rows(entry)
        for p, r in pairs:
            raw_token = case_key(r)[1] if r else ""
            shown = label if programs < 2 else "%s (%s)" % (label, p.split("/")[0])
            pm, rm, real, cpu = pair(entry, p, r)
            line = "| %s | %s | %s | %s | %s | %s | %s |" % (shown, raw_token, statements(entry, r), fmt(pm), fmt(rm),
                                                           spread(real), spread(cpu))
            if both:
                old = before.get(label)
                pb, rb, realb, cpub = pair(old, counterpart(old, p), counterpart(old, r))
                line += " %s | %s | %s | %s |" % (fmt(pb), fmt(rb), spread(realb), spread(cpub))
            print(line, file=out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", help="a build folder to measure, or with --table the measurements after")
    ap.add_argument("--repetitions", type=int, default=3)
    ap.add_argument("--processes", type=int, default=3, help="separate processes per group")
    ap.add_argument("--min-time", type=float, default=0,
                    help="seconds each case runs per repetition (cases with a fixed iteration count keep it)")
    ap.add_argument("--only", help="measure only the groups whose label (binary and key) matches")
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
            entry = {"names": names, "runs": [], "checked": {}, "not_sql": []}
            for _ in range(a.processes):
                med, seen, other = measure(binary, names, a.repetitions, a.cpu, a.lock, a.min_time)
                entry["runs"].append(med)
                entry["checked"].update(seen)
                entry["not_sql"] = sorted(set(entry["not_sql"]) | set(other))
            saved[label] = entry
            if a.save:
                tmp = a.save + ".tmp"
                with open(tmp, "w") as f:
                    json.dump(saved, f, indent=1)
                os.replace(tmp, a.save)
            else:
                table(None, {label: saved[label]}, sys.stdout)


if __name__ == "__main__":
    main()

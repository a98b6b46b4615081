#!/usr/bin/env python3
"""Runs benchmark cases beside their raw sides and prints program / raw / ratio.

    scripts/benchpairs.py BINARY FILTER [FILTER...] [--repetitions N] [--min-time S]

Each FILTER runs in a process of its own (one size per process:
'/100000$'), its cases repeated N times in random interleaved order
(--benchmark_enable_random_interleaving), so that neither side always runs
first or on a warmer cache; the figures are the medians of the repetitions
(real time, and CPU time beside it). A case's raw side is the case of the
same name with a raw token in place of the program's (BM_X_Layer beside
BM_X_RawSqlite, BM_X beside BM_X_SqliteC, ...).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

RAW_TOKENS = {"RawSqlite", "RawSqliteKept", "RawSqliteKeptReused", "SqliteCApi", "SqliteC", "RawC", "RawSelect", "RawLibzipPugixml",
              "RawLibxlsxwriter",
              "RawUnzipAndBackupApi"}
PROGRAM_TOKENS = {"Layer", "Engine", "OpenQuery"}


# Cases whose names do not show their pair by a token: the program's case and
# its raw side under one key (the raw side's token in brackets).
PAIRED_NAMES = {
    "BM_ReceiptSave_10Lines": ("BM_ReceiptSave", None),
    "BM_HousePick_20Items": ("BM_HousePick", None),
    "BM_HousePick_RawCarryForward": ("BM_HousePick", "RawCarryForward"),
    "BM_RawLibzipPugixml": ("BM_WorkbookReader", "RawLibzipPugixml"),
    "BM_ReceiptImport_FromXlsx": ("BM_ReceiptImport", None),
    "BM_ReceiptImport_Rows": ("BM_ReceiptImport", None),
    "BM_BackupDataKind3": ("BM_BackupDataKind3", None),
    "BM_ZipCommandLevel6": ("BM_BackupDataKind3", "ZipCommandLevel6"),
    "BM_RestoreIntoFreshFolder": ("BM_RestoreIntoFreshFolder", None),
    "BM_RawUnzipAndBackupApi": ("BM_RestoreIntoFreshFolder", "RawUnzipAndBackupApi"),
    "GatewayPost": ("GatewayPost", None),
    "BareCurlPost": ("GatewayPost", "BareCurlPost"),
    "BM_Startup_Program": ("BM_Startup", None),
    "BM_Startup_BareWindow": ("BM_Startup", "BareWindow"),
}


def case_key(name):
    """(key, raw token or None) of a benchmark name such as BM_First_RawSqlite/100000."""
    base, _, args = name.partition("/")
    # how a case is run (iterations:3, min_time:2.000, real_time) is not what it measures
    args = "/".join(a for a in args.split("/") if a and not a.startswith(("iterations:", "min_time:"))
                    and a not in ("real_time", "process_time", "manual_time"))
    if base in PAIRED_NAMES:
        key, raw = PAIRED_NAMES[base]
        return key + ("/" + args if args else ""), raw
    parts = base.split("_")
    raw = [p for p in parts if p in RAW_TOKENS]
    kept = [p for p in parts if p not in RAW_TOKENS and p not in PROGRAM_TOKENS]
    return "_".join(kept) + ("/" + args if args else ""), (raw[0] if raw else None)


def run(binary, flt, repetitions, min_time):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    try:
        cmd = [binary, "--benchmark_filter=" + flt, "--benchmark_repetitions=%d" % repetitions,
               "--benchmark_enable_random_interleaving=true", "--benchmark_out=" + path,
               "--benchmark_out_format=json"]
        if min_time:
            cmd.append("--benchmark_min_time=%g" % min_time)
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, timeout=3600)
        with open(path) as f:
            return json.load(f)["benchmarks"]
    finally:
        os.unlink(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("filters", nargs="+")
    ap.add_argument("--repetitions", type=int, default=5)
    ap.add_argument("--min-time", type=float, default=0)
    a = ap.parse_args()
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for flt in a.filters:
        runs = {}
        for b in run(a.binary, flt, a.repetitions, a.min_time):
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                if b.get("error_occurred"):
                    print("# %s: %s" % (b["name"], b.get("error_message")), file=sys.stderr)
                continue
            name = b["run_name"]
            f = scale[b["time_unit"]]
            runs.setdefault(name, []).append((b["real_time"] * f, b["cpu_time"] * f))
        med = {n: (statistics.median(r for r, _ in v), statistics.median(c for _, c in v)) for n, v in runs.items()}
        for line in pair_lines(med):
            print(line)


def program_cases(names):
    """Every program case under its key: {key: [names]}; a key may hold
    several program cases (two ways of doing the same work beside one raw
    side), each keeps its own row."""
    programs = {}
    for n in sorted(names):
        key, raw = case_key(n)
        if raw is None:
            programs.setdefault(key, []).append(n)
    return programs


def pair_lines(med):
    """A line per program case and raw side of the medians {name: (real ms, cpu ms)}."""
    lines = []
    programs = program_cases(med)
    for n in sorted(med):
        key, raw = case_key(n)
        if raw is None:
            continue
        for p in programs.get(key, []):
            (pr, pc), (rr, rc) = med[p], med[n]
            shown = key if len(programs[key]) < 2 else "%s (%s)" % (key, p.split("/")[0])
            lines.append("%-55s %-20s %10.3f ms %10.3f ms  %5.2fx   (cpu %5.2fx)" %
                         (shown, raw, pr, rr, pr / rr if rr else float("nan"), pc / rc if rc else float("nan")))
    for key, names in sorted(programs.items()):
        if not any(case_key(m)[0] == key and case_key(m)[1] for m in med):
            for n in names:
                lines.append("%-55s %-20s %10.3f ms" % (n, "(alone)", med[n][0]))
    return lines


if __name__ == "__main__":
    main()

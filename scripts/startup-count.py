#!/usr/bin/env python3
"""Start-up of the program to "[startup] login idle" (PROPFEE_ECHO_MESSAGES=1)
beside the bare window: CPU ms, wall ms and peak resident MB read at that
point, or with --count the instructions up to it under callgrind (dumped at
idle, so that the end is not counted; callgrind's own preload is counted on
both sides).

    scripts/startup-count.py BUILD_DIR [--runs N] [--side program|bare|both] [--count]

The program runs on a fresh program folder made by the setup tool, the bare
window on an empty one, both on the offscreen platform, as app_bench runs
them. Prints medians per side and the number of shared libraries mapped.
"""
import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

IDLE = b"[startup] login idle\n"
BOUND_S = 30


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return -1


def cpu_ms(pid):
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def mapped_libs(pid):
    libs = set()
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 6 and ".so" in parts[5]:
                libs.add(parts[5])
    return libs


def child_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            kids = f.read().split()
        return int(kids[0]) if kids else None
    except OSError:
        return None


def one_run(build, side, count):
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as runtime:
        os.chmod(runtime, 0o700)
        if side == "program":
            subprocess.run([os.path.join(build, "tools/propfee-setup"), home], check=True,
                           stdout=subprocess.DEVNULL, timeout=60)
            exe = os.path.join(build, "app/propfee")
        else:
            exe = os.path.join(build, "app/propfee-barewindow")
        env = dict(os.environ, PROPFEE_HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen",
                   PROPFEE_ECHO_MESSAGES="1")
        cmd = [exe]
        out = os.path.join(runtime, "callgrind.out")
        if count:
            cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--dump-line=no"] + cmd
        proc = subprocess.Popen(cmd, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
        err = b""
        start = time.monotonic()
        result = None
        try:
            while IDLE not in err:
                if time.monotonic() - start > BOUND_S * (20 if count else 1) or proc.poll() is not None:
                    raise RuntimeError("never idle: " + err.decode(errors="replace")[-500:])
                ready, _, _ = select.select([proc.stderr], [], [], 0.05)
                if ready:
                    err += os.read(proc.stderr.fileno(), 65536)
            wall = (time.monotonic() - start) * 1000
            pid = proc.pid
            result = dict(wall=wall, cpu=cpu_ms(pid), peak=status_kb(pid, "VmHWM") / 1024.0,
                          libs=len(mapped_libs(pid)))
            if count:
                subprocess.run(["callgrind_control", "--dump=idle", str(pid)], check=True,
                               stdout=subprocess.DEVNULL, timeout=120)
            os.kill(pid, signal.SIGTERM)
            proc.wait(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=10)
        if count:
            dumps = sorted(f for f in os.listdir(runtime) if f.startswith("callgrind.out"))
            # the first dump is the one asked for at idle (the second one is written at the end)
            first = [n for n in dumps if n != "callgrind.out"]
            with open(os.path.join(runtime, (first or dumps)[0])) as f:
                for line in f:
                    if line.startswith("summary:") or line.startswith("totals:"):
                        result["instr"] = int(line.split()[1]) / 1e6
                        break
        return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--side", default="both")
    ap.add_argument("--count", action="store_true", help="count instructions under callgrind (wall, CPU and peak then mean nothing)")
    a = ap.parse_args()
    sides = ["program", "bare"] if a.side == "both" else [a.side]
    runs = {s: [] for s in sides}
    for i in range(a.runs):
        for s in (sides if i % 2 == 0 else list(reversed(sides))):
            runs[s].append(one_run(a.build, s, a.count))
    med = {}
    for s in sides:
        med[s] = {k: statistics.median(r[k] for r in runs[s]) for k in runs[s][0]}
        m = med[s]
        if a.count:
            print("%-8s instr %7.1f M  libs %d" % (s, m["instr"], m["libs"]))
        else:
            print("%-8s cpu %6.0f ms  wall %6.0f ms  peak %5.1f MB  libs %d" % (s, m["cpu"], m["wall"], m["peak"], m["libs"]))
    if len(sides) == 2:
        p, b = med["program"], med["bare"]
        if a.count:
            print("ratio    instr %.2f" % (p["instr"] / b["instr"]))
        else:
            print("ratio    cpu %.2f  wall %.2f  peak %.2f" % (p["cpu"] / b["cpu"], p["wall"] / b["wall"], p["peak"] / b["peak"]))


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The suite's test "print_server_script": scripts/printserver.sh, the print
server of the print tests, started and stopped as the test programs do it
(each with a folder of its own and its own id as the owner), many at once on
two cores: every start answers, a stop or an owner's end stops that server
and no other (not a later server of the same folder, not another folder's),
and a start that fails says what it saw. Every wait here is bounded."""
import os
import shutil
import re
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "printserver.sh")
# two cores of those this test may use: the starts crowd each other there
CORES = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2])
PATH = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"


def script(*args, env=None, timeout=240):
    """Runs the script on CORES (its own bounds fit in `timeout`)."""
    return subprocess.run(["taskset", "-c", CORES, "bash", SCRIPT] + [str(a) for a in args],
                          capture_output=True, text=True, timeout=timeout, env=env)


def answers(folder):
    """What the server of `folder` says it is: its state and default printer."""
    env = dict(os.environ, CUPS_SERVER=os.path.join(folder, "cups.sock"), LC_ALL="C", PATH=PATH)
    try:
        r = subprocess.run(["lpstat", "-r", "-d"], capture_output=True, text=True, timeout=20, env=env)
    except subprocess.TimeoutExpired:
        return "(lpstat gave no answer in 20 s)"
    return (r.stdout + r.stderr).strip()


RUNNING = "scheduler is running\nsystem default destination: PropfeePDF"


def wait_until(done, seconds):
    deadline = time.monotonic() + seconds
    while not done():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def processes_with(words):
    """Ids of the processes whose command line holds every one of `words`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                line = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if all(w in line for w in words):
            found.append(int(pid))
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def sleeper():
    """A process to own servers, ended at will."""
    return subprocess.Popen(["sleep", "600"])


def started(result, folder):
    assert result.returncode == 0, f"start {folder}: exit {result.returncode}: {result.stderr}"
    said = answers(folder)
    assert said == RUNNING, f"{folder} right after its start: {said}"


def servers_side_by_side(base):
    """Six servers of six folders started at once; then twice over, half of
    them stopped while the other half start again (a start stops its
    folder's earlier server) at the same time, and the stopped ones started:
    every start answers, and every stop leaves the other folders' servers
    running."""
    folders = [os.path.join(base, f"s{i}") for i in range(6)]
    owner = os.getpid()
    with ThreadPoolExecutor(len(folders)) as pool:
        for result, folder in zip(pool.map(lambda f: script("start", f, owner), folders), folders):
            started(result, folder)
        for round_ in range(2):
            stopped, again = (folders[:3], folders[3:]) if round_ % 2 == 0 else (folders[3:], folders[:3])
            jobs = [pool.submit(script, "stop", f) for f in stopped] + [pool.submit(script, "start", f, owner) for f in again]
            for job, folder in zip(jobs, stopped + again):
                result = job.result()
                if folder in again:
                    started(result, folder)
                else:
                    assert result.returncode == 0, f"stop {folder}: {result.stderr}"
            for folder in stopped:
                assert not os.path.exists(os.path.join(folder, "cupsd.pid")), f"{folder} still has a server after its stop"
                assert "scheduler is running" not in answers(folder), f"{folder} answers after its stop"
            # the stops did not touch the servers of the other folders
            for folder in again:
                said = answers(folder)
                assert said == RUNNING, f"round {round_ + 1}: {folder} after the other folders' stops: {said}"
            for folder in stopped:
                started(script("start", folder, owner), folder)
        for result, folder in zip(pool.map(lambda f: script("stop", f), folders), folders):
            assert result.returncode == 0, f"stop {folder}: {result.stderr}"


def gone_with_its_owner(folder):
    assert wait_until(lambda: not os.path.exists(folder), 10), \
        f"{folder} still holds {sorted(os.listdir(folder))} 10 s after its owner ended"
    assert not processes_with([os.path.join(folder, "bin/cupsd")]), f"{folder}'s scheduler runs after its owner ended"


def restarts_in_one_folder(base):
    """One folder's server stopped and started again six times for one
    owner, as a test program's tests do one after the other: each answers
    after its start, the watches of the stopped ones end (one watch is
    left), and the last server still answers after that; at its owner's
    end it stops and what the script made in the folder goes."""
    f = os.path.join(base, "f")
    x = sleeper()
    try:
        for i in range(6):
            if i:
                r = script("stop", f)
                assert r.returncode == 0, f"stop {i}: {r.stderr}"
            started(script("start", f, x.pid), f)
        watches = lambda: processes_with([SCRIPT, "start", f, str(x.pid)])
        assert wait_until(lambda: len(watches()) <= 1, 10), \
            f"{len(watches())} watches of {f}'s servers run 10 s after five of them were stopped"
        said = answers(f)
        assert said == RUNNING, f"{f}'s last server after the earlier ones' watches ended: {said}"
        x.kill()
        x.wait()
        gone_with_its_owner(f)
    finally:
        x.kill()
        x.wait()
        script("stop", f)


def an_owners_end_stops_its_server_only(base):
    """Folder F's server started for owner X, G's for Y, and F's again for
    X: X's end stops F's server and takes what the script made in F, and
    leaves G's running."""
    f, g = os.path.join(base, "f"), os.path.join(base, "g")
    x, y = sleeper(), sleeper()
    try:
        started(script("start", f, x.pid), f)
        started(script("start", g, y.pid), g)
        started(script("start", f, x.pid), f)
        x.kill()
        x.wait()
        gone_with_its_owner(f)
        said = answers(g)
        assert said == RUNNING, f"{g}, owned by {y.pid} who lives, after {x.pid} ended: {said}"
    finally:
        for p in (x, y):
            p.kill()
            p.wait()
        for folder in (f, g):
            script("stop", folder)


def a_failed_start_says_what_it_saw(base):
    """A scheduler that ends at once, and one that never answers (waited for
    PROPFEE_PRINTSERVER_WAIT seconds): the start fails and says how the
    scheduler ended or that it still ran, with its own output; nothing of it
    keeps running."""
    fake = os.path.join(base, "fakebin")
    os.makedirs(fake)
    cases = [
        ("ends", "echo 'cupsd: the settings are wrong' >&2\nexit 3\n",
         ["ended with status 3", "cupsd: the settings are wrong", "error_log: (none)"]),
        ("hangs", "echo 'cupsd: slow today' >&2\nexec sleep 600\n",
         ["did not start: after", "(at most 2 s)", "still ran but did not answer", "cupsd: slow today"]),
    ]
    for name, body, said in cases:
        with open(os.path.join(fake, "cupsd"), "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(os.path.join(fake, "cupsd"), 0o755)
        folder = os.path.join(base, name)
        env = dict(os.environ, PATH=fake + ":" + os.environ.get("PATH", ""), PROPFEE_PRINTSERVER_WAIT="2")
        r = script("start", folder, os.getpid(), env=env)
        assert r.returncode == 1, f"{name}: exit {r.returncode}: {r.stdout}{r.stderr}"
        for words in said:
            assert words in r.stderr, f"{name}: '{words}' not in what the start said: {r.stderr}"
        pid = re.search(r"the scheduler \(process (\d+)\)", r.stderr)
        assert pid, f"{name}: the start does not name the scheduler's process: {r.stderr}"
        assert not alive(int(pid.group(1))), f"{name}: the scheduler (process {pid.group(1)}) still runs"


def main():
    cases = [servers_side_by_side, restarts_in_one_folder, an_owners_end_stops_its_server_only,
             a_failed_start_says_what_it_saw]
    if len(sys.argv) > 1:  # the cases named
        cases = [c for c in cases if c.__name__ in sys.argv[1:]]
    failures = 0
    for case in cases:
        base = tempfile.mkdtemp(prefix="ps-")  # short: a socket's path is short
        began = time.monotonic()
        try:
            case(base)
            print(f"ok: {case.__name__} ({time.monotonic() - began:.1f} s)")
        except (AssertionError, subprocess.TimeoutExpired) as e:
            failures += 1
            print(f"FAILED: {case.__name__}: {e}")
        finally:
            for folder in sorted(os.listdir(base)):
                subprocess.run(["bash", SCRIPT, "stop", os.path.join(base, folder)], capture_output=True, timeout=60)
            shutil.rmtree(base, ignore_errors=True)
    print(f"{len(cases) - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The suite's test "suite_skip_check": scripts/skipcheck.py fails a run in
which a suite skipped that the README does not name for the user running it,
and passes one whose skips the README names (or that skipped nothing); a
suite that failed is named failed, never skipped.

With arguments (the suite registration script, a test program of the
suites ProbePasses, ProbeSkips and ProbeFailsAndSkips, the skip code) it
also registers that program's suites as the build does, runs them under
CTest and checks what CTest and skipcheck.py make of them: a program that
printed a failure and a skip has failed.

    skipcheck_test.py [<WriteSuiteTests.cmake> <probe program> <skip code>]"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "skipcheck.py")
WHO = "root" if os.geteuid() == 0 else "user"
OTHER = "user" if WHO == "root" else "root"

LOG = """100% tests passed, 0 tests failed out of 3

The following tests did not run:
\t  7 - FullDisk (Skipped)
"""
README = """# x
## Tests that may skip
| suite | when | why |
|---|---|---|
| `FullDisk` | `{when}` | reason |
## Next
| `Other` | `{who}` | not in the section |
"""


def run(log, readme):
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for name, text in (("log", log), ("README.md", readme)):
            p = os.path.join(d, name)
            with open(p, "w", encoding="utf-8") as f:
                f.write(text)
            paths.append(p)
        return subprocess.run([sys.executable, CHECK] + paths, capture_output=True, text=True)


FAILED_LOG = """67% tests passed, 1 tests failed out of 3

The following tests did not run:
\t  7 - FullDisk (Skipped)

The following tests FAILED:
\t  9 - PrintDialogOnAPrinter (Failed)
\t 11 - Slow (Timeout)
Errors while running CTest
"""

cases = [
    # (what, log, README, expected exit code, text the output holds)
    ("a skip the README names for this user", LOG, README.format(when=WHO, who=WHO), 0, "allows"),
    ("a skip the README names only for the other user", LOG, README.format(when=OTHER, who=WHO), 1, "FullDisk"),
    ("a skip the README does not name", LOG, "# x\n", 1, "FullDisk"),
    ("no skip", LOG.split("The following")[0], "# x\n", 0, ""),
    ("a suite named outside the section", LOG.replace("FullDisk", "Other"), README.format(when=WHO, who=WHO), 1, "Other"),
    ("a failed suite beside an allowed skip", FAILED_LOG, README.format(when=WHO, who=WHO), 1,
     "failed:\n  PrintDialogOnAPrinter\n  Slow\n"),
]
failures = 0
for what, log, readme, code, said in cases:
    r = run(log, readme)
    if r.returncode != code or said not in r.stdout:
        failures += 1
        print(f"FAILED: {what}: exit {r.returncode} (expected {code}): {r.stdout}{r.stderr}")


def ctest_round(script, probe, skip_code):
    """The probe's suites registered as the build registers suites, run by
    CTest: (what went wrong) for each way it went wrong."""
    wrong = []
    with tempfile.TemporaryDirectory() as d:
        suites = os.path.join(d, "suites.cmake")
        made = subprocess.run(["cmake", f"-DTEST_EXECUTABLE={probe}", f"-DOUTPUT_FILE={suites}",
                               f"-DWORKING_DIR={d}", "-DTEST_ENVIRONMENT=QT_QPA_PLATFORM=offscreen",
                               "-DLONG_SUITES=", f"-DSKIP_CODE={skip_code}", "-P", script],
                              capture_output=True, text=True, timeout=300)
        if made.returncode != 0:
            return [f"registering the probe's suites failed: {made.stdout}{made.stderr}"]
        with open(os.path.join(d, "CTestTestfile.cmake"), "w", encoding="utf-8") as f:
            f.write(f"include([==[{suites}]==])\n")
        run = subprocess.run(["ctest", "--timeout", "300"], cwd=d, capture_output=True, text=True, timeout=600)
        out = run.stdout + run.stderr
        expected = {"ProbePasses": "Passed", "ProbeSkips": "Skipped", "ProbeFailsAndSkips": "Failed"}
        for suite, verdict in expected.items():
            said = re.search(rf"Test\s+#\d+: {suite} \.+\**\s*(\w+)", out)
            if not said or said.group(1) != verdict:
                wrong.append(f"CTest called {suite} {said.group(1) if said else '(not run)'}, not {verdict}:\n{out}")
        if run.returncode == 0:
            wrong.append(f"CTest ended with 0 though a suite failed:\n{out}")
        log = os.path.join(d, "log")
        with open(log, "w", encoding="utf-8") as f:
            f.write(out)
        readme = os.path.join(d, "README.md")
        with open(readme, "w", encoding="utf-8") as f:
            f.write(README.format(when=WHO, who=WHO).replace("FullDisk", "ProbeSkips"))
        check = subprocess.run([sys.executable, CHECK, log, readme], capture_output=True, text=True)
        # the allowed skip is named as such, the failure as a failure only
        if check.returncode != 1 or "failed:\n  ProbeFailsAndSkips\n" not in check.stdout \
                or f"allows when run as {WHO}: ProbeSkips" not in check.stdout \
                or f"allows when run as {WHO}: ProbeFailsAndSkips" in check.stdout:
            wrong.append(f"skipcheck.py on CTest's output: exit {check.returncode}: {check.stdout}")
    return wrong


checks = len(cases)
if len(sys.argv) == 4:
    checks += 1
    for what in ctest_round(*sys.argv[1:4]):
        failures += 1
        print(f"FAILED: {what}")
print(f"{checks - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)

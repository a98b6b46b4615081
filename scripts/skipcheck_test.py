#!/usr/bin/env python3
"""The suite's test "suite_skip_check": scripts/skipcheck.py fails a run in
which a suite skipped that the README does not name for the user running it,
and passes one whose skips the README names (or that skipped nothing)."""
import os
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


cases = [
    # (what, log, README, expected exit code, text the output holds)
    ("a skip the README names for this user", LOG, README.format(when=WHO, who=WHO), 0, "allows"),
    ("a skip the README names only for the other user", LOG, README.format(when=OTHER, who=WHO), 1, "FullDisk"),
    ("a skip the README does not name", LOG, "# x\n", 1, "FullDisk"),
    ("no skip", LOG.split("The following")[0], "# x\n", 0, ""),
    ("a suite named outside the section", LOG.replace("FullDisk", "Other"), README.format(when=WHO, who=WHO), 1, "Other"),
]
failures = 0
for what, log, readme, code, said in cases:
    r = run(log, readme)
    if r.returncode != code or said not in r.stdout:
        failures += 1
        print(f"FAILED: {what}: exit {r.returncode} (expected {code}): {r.stdout}{r.stderr}")
print(f"{len(cases) - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""Fails a suite run in which a test suite skipped that the README does not
name as one that may skip on this machine, and names every suite that
failed as failed.

CTest reports a suite whose program ended with the skip code (its tests
skipped, none failed: SKIP_RETURN_CODE) as skipped and does not count it as
a failure; this script does. A suite that failed is never called skipped,
whatever it printed. The README's table under "Tests that may skip" names each suite
that may skip and when: `root` (the suite run as root), `user` (run as a user
that is not root).

    skipcheck.py <ctest output> <README.md>
"""
import os
import re
import sys


def allowed_skips(readme):
    text = open(readme, encoding="utf-8").read()
    m = re.search(r"^#+ Tests that may skip\n(.*?)(?=^#+ |\Z)", text, re.S | re.M)
    if not m:
        return {}
    allowed = {}
    for row in re.finditer(r"^\|\s*`([^`]+)`\s*\|\s*`(root|user)`\s*\|", m.group(1), re.M):
        allowed.setdefault(row.group(1), set()).add(row.group(2))
    return allowed


def skipped_suites(log):
    text = open(log, encoding="utf-8", errors="replace").read()
    return sorted(set(re.findall(r"^\s*\d+ - (\S+) \(Skipped\)\s*$", text, re.M)))


def failed_suites(log):
    text = open(log, encoding="utf-8", errors="replace").read()
    m = re.search(r"^The following tests FAILED:\n(.*?)(?:\n\S|\Z)", text, re.S | re.M)
    if not m:
        return []
    return sorted(set(re.findall(r"^\s*\d+ - (\S+) \((?!Skipped\))[^)]*\)", m.group(1), re.M)))


def main():
    log, readme = sys.argv[1], sys.argv[2]
    who = "root" if os.geteuid() == 0 else "user"
    allowed = allowed_skips(readme)
    skipped = skipped_suites(log)
    named = [s for s in skipped if who in allowed.get(s, set())]
    unnamed = [s for s in skipped if s not in named]
    failed = failed_suites(log)
    for s in named:
        print(f"skipped, as the README allows when run as {who}: {s}")
    if failed:
        print(f"FAILED: {len(failed)} suite(s) failed:")
        for s in failed:
            print(f"  {s}")
    if unnamed:
        print(f"FAILED: {len(unnamed)} suite(s) skipped that the README does not name as skippable "
              f"when run as {who} (a skipped test has not run):")
        for s in unnamed:
            print(f"  {s}")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env bash
# Where the suite's time went, after `bash scripts/test.sh` (or `.ci/run`):
# the slowest build targets and objects from the build's .ninja_log, and the
# slowest tests from ctest's log of its last run.
#   bash scripts/ci-timing.sh [build folder] [how many, default 10]
# A build step's figure is its own duration, and a target's the sum of its
# steps (objects, moc, link): what it costs the cores. A cold build on two
# cores takes about half the total. The figures mean most after a cold build
# (CCACHE_DISABLE=1, empty folder); ninja keeps the last duration of each step.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-${BUILD_DIR:-$ROOT/build-tests}}"
exec python3 - "$BUILD" "${2:-10}" <<'EOF'
import collections, os, re, sys

build, count = sys.argv[1], int(sys.argv[2])

def target_of(output):
    """The CMake target a ninja output belongs to."""
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    if m:
        return m.group(1)
    m = re.search(r"([^/]+)_autogen(/|$)", output)
    if m:
        return m.group(1)
    name = os.path.basename(output)
    m = re.fullmatch(r"lib(.+)\.(a|so)", name)
    return m.group(1) if m else name

steps = {}
log = os.path.join(build, ".ninja_log")
if os.path.exists(log):
    with open(log) as f:
        # one line per output: a step with several outputs (a link and the
        # test list written after it, moc's files) is counted once, as its
        # first output; the last run of each step counts
        last = None
        for line in f:
            if line.startswith("#"):
                continue
            start, end, _, output, *_ = line.rstrip("\n").split("\t")
            if (start, end) == last:
                continue
            last = (start, end)
            steps[output] = (int(end) - int(start)) / 1000.0
    per_target = collections.defaultdict(lambda: [0.0, 0])
    for output, seconds in steps.items():
        entry = per_target[target_of(output)]
        entry[0] += seconds
        entry[1] += 1
    total = sum(steps.values())
    print(f"Build ({log}): {len(steps)} steps, {total:.0f} s in all (two cores: about {total / 120:.1f} min)")
    print(f"\nSlowest {count} targets (sum of their steps):")
    for name, (seconds, n) in sorted(per_target.items(), key=lambda x: -x[1][0])[:count]:
        print(f"  {seconds:8.1f} s  {n:4d} steps  {name}")
    print(f"\nSlowest {count} steps:")
    for output, seconds in sorted(steps.items(), key=lambda x: -x[1])[:count]:
        print(f"  {seconds:8.1f} s  {output}")
else:
    print(f"no {log}")

tests = []  # (seconds, name): two test programs may have suites of one name
log = os.path.join(build, "Testing", "Temporary", "LastTest.log")
if os.path.exists(log):
    name = None
    with open(log, errors="replace") as f:
        for line in f:
            m = re.match(r"\d+/\d+ Test: (.*)$", line)
            if m:
                name = m.group(1).strip()
                continue
            m = re.match(r"Test time =\s*([0-9.]+) sec", line)
            if m and name is not None:
                tests.append((float(m.group(1)), name))
                name = None
    total = sum(seconds for seconds, _ in tests)
    print(f"\nTests ({log}): {len(tests)} tests, {total:.0f} s in all (each test's own time)")
    print(f"\nSlowest {count} tests:")
    for seconds, name in sorted(tests, key=lambda x: -x[0])[:count]:
        print(f"  {seconds:8.1f} s  {name}")
else:
    print(f"\nno {log}")
EOF

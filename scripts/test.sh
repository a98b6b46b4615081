#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs the whole suite.
# No test runs a benchmark, so the benchmarks are left to their Release
# trees (README, "Benchmarks"); scripts/ci-timing.sh tells afterwards where
# the time went.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
# Started as root, the suite runs as an ordinary user all the same (what a
# developer runs it as); PROPFEE_TESTS_AS_ROOT=1 keeps it root's.
if [ "$(id -u)" -eq 0 ] && [ "${PROPFEE_TESTS_AS_ROOT:-0}" != 1 ]; then
  exec bash "$ROOT/scripts/suite-as-user.sh" "$@"
fi
BUILD="${BUILD_DIR:-$ROOT/build-tests}"
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DPROPFEE_SANITIZE=ON -DPROPFEE_TESTS=ON -DPROPFEE_BENCHMARKS=OFF
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
# A part of the suite's time is waiting (for the program's own bounds, for
# the processes a test starts): CTest runs two tests more than the cores.
# A suite that skips is reported as skipped, not passed, and fails the run
# unless the README names it as one that may skip here (scripts/skipcheck.py).
LOG="$(mktemp)"
trap 'rm -f "$LOG"' EXIT
set +e
ctest --output-on-failure -j "${CTEST_JOBS:-$((JOBS + 2))}" --timeout 600 "$@" 2>&1 | tee "$LOG"
rc=${PIPESTATUS[0]}
set -e
python3 "$ROOT/scripts/skipcheck.py" "$LOG" "$ROOT/README.md" || rc=1
exit "$rc"

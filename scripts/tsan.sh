#!/usr/bin/env bash
# Builds the core tests with ThreadSanitizer (build-tsan/, its own folder:
# it cannot share one with AddressSanitizer) and runs the tests of what
# threads share there. Arguments replace the test filter.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="${BUILD_DIR:-$ROOT/build-tsan}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPROPFEE_TSAN=ON -DPROPFEE_TESTS=ON \
  -DPROPFEE_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target core_tests
export QT_QPA_PLATFORM=offscreen
# a report fails the run (exit code 66), not only a test's own check
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
cd "$BUILD"
timeout 600 ./core/core_tests --gtest_filter="${1:-MemTableSharing.*}"

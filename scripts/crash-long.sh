#!/usr/bin/env bash
# The long crash round: the crash driver killed KILLS times (default 1000)
# at random moments while it saves, voids and deletes receipts, imports
# workbooks of receipts, books SMS sends, backs up and restores; prints the kills, the acknowledged steps by
# kind and every broken invariant. Uses the test tree (build-tests/).
#   bash scripts/crash-long.sh [kills] [seed] [longest delay in ms]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
BUILD="${BUILD_DIR:-$ROOT/build-tests}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPROPFEE_SANITIZE=ON -DPROPFEE_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target propfee-crash-runner propfee-crash-driver
export ASAN_OPTIONS=detect_leaks=0
"$BUILD/reliability/propfee-crash-runner" "${1:-1000}" "${2:-1}" "${3:-600}"

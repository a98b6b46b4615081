#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs the whole suite.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
BUILD="${BUILD_DIR:-$ROOT/build-tests}"
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DPROPFEE_SANITIZE=ON -DPROPFEE_TESTS=ON -DPROPFEE_BENCHMARKS=ON
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 600 "$@"

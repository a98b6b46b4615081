#!/usr/bin/env bash
# Runs test suites again and again on the cores given, to find a test that
# passes by luck (a widget found through the focus, a wait that a slow run
# outlasts). Each run is its own process; a failing run's output is kept.
#
#   bash scripts/guiloop.sh <build folder> <cores, as taskset -c takes them> <runs> <test binary> [gtest filter]
#   bash scripts/guiloop.sh build-rel 0 20 receipts/receipts_tests 'ReceiptRows.*:ReceiptEntry.*'
#
# Prints "N passed, M failed" at the end and exits non-zero on any failure.
set -uo pipefail
build="$1" cores="$2" runs="$3" binary="$4" filter="${5:-*}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
logs="$(mktemp -d)"
passed=0 failed=0
cd "$build/$(dirname "$binary")" || exit 2
for ((i = 1; i <= runs; i++)); do
  log="$logs/run$i.log"
  if timeout 1800 taskset -c "$cores" "./$(basename "$binary")" --gtest_filter="$filter" > "$log" 2>&1 \
      && ! grep -q '^\[  SKIPPED \]' "$log"; then
    passed=$((passed + 1))
    rm -f "$log"
  else
    failed=$((failed + 1))
    echo "run $i failed (cores $cores): $log"
    grep -E '^\[  (FAILED|SKIPPED) \]|Failure|error' "$log" | head -20
  fi
done
echo "$binary $filter on cores $cores: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

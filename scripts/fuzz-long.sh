#!/usr/bin/env bash
# The long fuzz round: builds the libFuzzer executables with clang (tree
# build-fuzz/, AddressSanitizer and UBSan) and runs each target for SECONDS
# seconds (default 600) on a copy of its seed corpus, then prints the number
# of executions per target. A crash stops that target and leaves its input
# in build-fuzz/findings/<target>/.
#   bash scripts/fuzz-long.sh [seconds] [target ...]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
SECONDS_EACH="${1:-600}"; shift || true
BUILD="${BUILD_DIR:-$ROOT/build-fuzz}"
CORPUS_DIR="$ROOT/reliability/fuzz/corpus"
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  mapfile -t TARGETS < <(ls "$CORPUS_DIR")
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPROPFEE_FUZZ=ON -DPROPFEE_SANITIZE=ON -DPROPFEE_TESTS=OFF -DPROPFEE_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]/#/propfee_fuzz_}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
status=0
printf '%-12s %12s %s\n' target executions result
for t in "${TARGETS[@]}"; do
  work="$BUILD/corpus/$t"; findings="$BUILD/findings/$t"
  mkdir -p "$work" "$findings"
  cp -n "$CORPUS_DIR/$t"/* "$work"/ 2>/dev/null || true
  log="$BUILD/findings/$t.log"
  if "$BUILD/reliability/propfee_fuzz_$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=4096 -timeout=20 \
       -artifact_prefix="$findings/" -print_final_stats=1 "$work" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log)"; status=1
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || echo '?')
  printf '%-12s %12s %s\n' "$t" "$execs" "$result"
done
exit $status

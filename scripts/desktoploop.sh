#!/usr/bin/env bash
# Runs the real-desktop suites (those that start a desktop of their own and
# wait for its window manager) again and again, all of them together in one
# CTest run per round as the suite runs them, on the cores given, with busy
# loops on the same cores: a wait that a loaded machine outruns shows here.
#
#   bash scripts/desktoploop.sh <build folder> <cores, as taskset -c takes them> <rounds> [busy loops]
#   bash scripts/desktoploop.sh build-tests 0,1 20 2
#
# Prints "N passed, M failed" (suite runs) at the end and exits non-zero on
# any failure; a failing round's CTest output is kept.
set -uo pipefail
build="$1" cores="$2" rounds="$3" busy="${4:-2}"
# every suite that starts a desktop of its own (grep RealDesktop in the tests),
# and the dialog suites that run beside them in the suite
SUITES='RealDesktop|BoxMenuOnADesktop|LoginOnADesktop|MainWindowOnADesktop|PlacementOnADesktop|HouseEditorOnADesktop|StatWindowsOnADesktop|GuidePictures|ProcessPreparation|OwnerlessPaste|PrintAfterSave|ProgramWithASilentPrintServer|EndingProgram|DialogsOnTheProgramFolder|ProgramFileDialogs'
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
logs="$(mktemp -d)"
loads=()
for ((b = 0; b < busy; b++)); do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  loads+=($!)
done
trap 'kill "${loads[@]}" 2>/dev/null' EXIT
passed=0 failed=0
cd "$build" || exit 2
for ((i = 1; i <= rounds; i++)); do
  log="$logs/round$i.log"
  taskset -c "$cores" ctest -R "^($SUITES)\$" -j 4 --timeout 900 --output-on-failure >"$log" 2>&1
  p=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log")
  f=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(Failed|Timeout|Skipped|Not Run|Exception|SEGFAULT)' "$log")
  passed=$((passed + p)) failed=$((failed + f))
  if [ "$f" -eq 0 ] && [ "$p" -gt 0 ]; then
    rm -f "$log"
  else
    echo "round $i (cores $cores): $p passed, $f failed: $log"
    grep -E 'Failed|Timeout|Skipped|Failure' "$log" | head -20
    [ "$p" -gt 0 ] || failed=$((failed + 1))
  fi
done
echo "desktop suites, $rounds rounds on cores $cores with $busy busy loops: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

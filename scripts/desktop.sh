#!/usr/bin/env bash
# Runs a command on a virtual desktop: Xvfb at 1366×768 with the openbox
# window manager (--bare: without a window manager), DISPLAY set to it; the
# desktop ends with the command. For walking through the program as an
# office would see it:
#   scripts/desktop.sh -- build/app/propfee
# Every wait is bounded.
set -euo pipefail
wm=openbox
size=1366x768
while [ $# -gt 0 ]; do
  case "$1" in
    --bare) wm=none; shift ;;
    --size) size=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--bare] [--size WxH] -- command..." >&2; exit 2; }

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
xvfb=$!
number=$(timeout 20 head -n1 "$fifo" || true)
rm -f "$fifo"
pids=("$xvfb")
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
[ -n "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
if [ "$wm" = openbox ]; then
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=("$!")
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
fi
echo "DISPLAY=$DISPLAY" >&2
"$@"

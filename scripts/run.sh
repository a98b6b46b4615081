#!/usr/bin/env bash
# Installs what is missing, builds the program, prepares a program folder
# (databases, print styles, settings) when it is new, and starts the program.
#   PROPFEE_HOME  the program folder (default: ~/PropFee)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_deps
BUILD="${BUILD_DIR:-$ROOT/build}"
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROPFEE_TESTS=OFF -DPROPFEE_BENCHMARKS=OFF
export PROPFEE_HOME="${PROPFEE_HOME:-$HOME/PropFee}"
mkdir -p "$PROPFEE_HOME"
if [ -x "$BUILD/tools/propfee-setup" ]; then
  "$BUILD/tools/propfee-setup" "$PROPFEE_HOME"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting on the offscreen platform." >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "$BUILD/app/propfee" "$@"

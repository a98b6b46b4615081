#!/usr/bin/env bash
# Runs the suite (scripts/test.sh) as an ordinary user when it was started
# as root, so that root sees what every developer sees: a test that passes
# only with root's rights fails here too.
#
# The user is PROPFEE_SUITE_USER (default propfee-suite, made here when it
# is missing, with a home of its own for its compiler cache). It builds and
# runs a copy of this tree that it owns: one copy per user, `tree/` under its
# home, whatever folder the run was started from (a CI that clones into a
# new folder each time reuses it), kept between runs so that builds stay
# incremental: a file whose content did not change keeps its time, so only
# what changed is built again. Two runs at once take turns on the copy
# (a bounded wait). BUILD_DIR is honoured: relative, or inside this tree, it
# is the same place in the copy; elsewhere it is used as it is, made for the
# user when missing and refused when the user cannot write it.
#
#     suite-as-user.sh [ctest arguments...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
USER_NAME="${PROPFEE_SUITE_USER:-propfee-suite}"
# how long a run waits for another run's turn on the copy (seconds)
LOCK_WAIT="${PROPFEE_SUITE_LOCK_WAIT:-5400}"

if [ "$(id -u)" -ne 0 ]; then
  echo "suite-as-user.sh: run it as root (an ordinary user runs scripts/test.sh itself)" >&2
  exit 2
fi
if ! id -u "$USER_NAME" >/dev/null 2>&1; then
  useradd --create-home --home-dir "/var/lib/$USER_NAME" --shell /bin/bash --user-group "$USER_NAME"
fi
GROUP="$(id -gn "$USER_NAME")"
HOME_DIR="$(getent passwd "$USER_NAME" | cut -d: -f6)"
[ -d "$HOME_DIR" ] || install -d -o "$USER_NAME" -g "$GROUP" -m 0755 "$HOME_DIR"
COPY="$HOME_DIR/tree"
install -d -o "$USER_NAME" -g "$GROUP" "$COPY"

# One run at a time on the copy.
exec 9>"$HOME_DIR/.tree.lock"
if ! flock -w "$LOCK_WAIT" 9; then
  echo "suite-as-user.sh: another run has held $COPY for more than $LOCK_WAIT s; not started" >&2
  exit 1
fi

# Copies of earlier layouts (one per source folder, under trees/) are gone:
# the one copy above replaces them.
if [ -d "$HOME_DIR/trees" ]; then
  echo "Removing the earlier per-folder copies in $HOME_DIR/trees"
  rm -rf --one-file-system "$HOME_DIR/trees"
fi

# BUILD_DIR, as the user's run sees it.
build_dir=""
if [ -n "${BUILD_DIR:-}" ]; then
  case "$BUILD_DIR" in
    /*) wanted="$(realpath -m "$BUILD_DIR")" ;;
    *) wanted="$(realpath -m "$ROOT/$BUILD_DIR")" ;;
  esac
  case "$wanted/" in
    "$ROOT"/*)
      rel="${wanted#"$ROOT"}"
      build_dir="$COPY${rel}"
      [ "$build_dir" != "$COPY" ] || { echo "suite-as-user.sh: BUILD_DIR is the source tree itself: $BUILD_DIR" >&2; exit 2; }
      ;;
    *)
      build_dir="$wanted"
      if [ ! -e "$build_dir" ]; then
        install -d -o "$USER_NAME" -g "$GROUP" "$build_dir"
      elif ! runuser -u "$USER_NAME" -- test -d "$build_dir" -a -w "$build_dir" -a -x "$build_dir"; then
        echo "suite-as-user.sh: $USER_NAME cannot write BUILD_DIR $build_dir (give it to $USER_NAME, or name another)" >&2
        exit 2
      fi
      ;;
  esac
fi

# The tree as it is here (what git tracks and what is not yet committed),
# without this folder's own build trees and git's store; the copy's build
# trees stay. Content decides what is copied (a new clone's files are all
# new by their times) and a copied file gets the time of its copying.
rsync -rlpgoD --checksum --delete --chown="$USER_NAME:$GROUP" \
  --exclude='/build*/' --exclude='/.cache/' --exclude='/.git/' "$ROOT/" "$COPY/"

echo "The suite runs as $USER_NAME (uid $(id -u "$USER_NAME")) in its one copy $COPY${build_dir:+, building in $build_dir}"
# runuser sets HOME, USER and LOGNAME to the user's; the PATH is a Debian
# user's. What tunes the run comes along: the CI flag, jobs, the compiler
# cache switch.
keep=()
for v in CI JOBS CTEST_JOBS CCACHE_DISABLE QT_QPA_PLATFORM; do
  [ -n "${!v+x}" ] && keep+=("$v=${!v}")
done
[ -z "$build_dir" ] || keep+=("BUILD_DIR=$build_dir")
# the lock stays held by this process (fd 9) until the run ends
exec runuser -u "$USER_NAME" -- env -i HOME="$HOME_DIR" USER="$USER_NAME" LOGNAME="$USER_NAME" \
  PATH=/usr/local/bin:/usr/bin:/bin LANG="${LANG:-C.UTF-8}" "${keep[@]}" \
  bash "$COPY/scripts/test.sh" "$@"

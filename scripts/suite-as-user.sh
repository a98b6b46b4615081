#!/usr/bin/env bash
# Runs the suite (scripts/test.sh) as an ordinary user when it was started
# as root, so that root sees what every developer sees: a test that passes
# only with root's rights fails here too.
#
# The user is PROPFEE_SUITE_USER (default propfee-suite, made here when it
# is missing, with a home of its own for its compiler cache). It builds and
# runs a copy of this tree that it owns, under its home, one copy per source
# folder (kept between runs, so builds stay incremental), with the PATH a
# Debian user has.
#
#     suite-as-user.sh [ctest arguments...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
USER_NAME="${PROPFEE_SUITE_USER:-propfee-suite}"

if [ "$(id -u)" -ne 0 ]; then
  echo "suite-as-user.sh: run it as root (an ordinary user runs scripts/test.sh itself)" >&2
  exit 2
fi
if ! id -u "$USER_NAME" >/dev/null 2>&1; then
  useradd --create-home --home-dir "/var/lib/$USER_NAME" --shell /bin/bash --user-group "$USER_NAME"
fi
HOME_DIR="$(getent passwd "$USER_NAME" | cut -d: -f6)"
[ -d "$HOME_DIR" ] || install -d -o "$USER_NAME" -g "$(id -gn "$USER_NAME")" -m 0755 "$HOME_DIR"
COPY="$HOME_DIR/trees/$(basename "$ROOT")-$(printf '%s' "$ROOT" | md5sum | cut -c1-10)"
install -d -o "$USER_NAME" -g "$(id -gn "$USER_NAME")" "$HOME_DIR/trees" "$COPY"
# the tree as it is here (what git tracks and what is not yet committed),
# without this folder's own build trees; the copy's build trees stay
rsync -a --delete --chown="$USER_NAME:$(id -gn "$USER_NAME")" \
  --exclude='/build*/' --exclude='/.cache/' "$ROOT/" "$COPY/"

echo "The suite runs as $USER_NAME (uid $(id -u "$USER_NAME")) in $COPY"
# runuser sets HOME, USER and LOGNAME to the user's; the PATH is a Debian
# user's. What tunes the run comes along: the CI flag, jobs, the compiler
# cache switch.
keep=()
for v in CI JOBS CTEST_JOBS CCACHE_DISABLE QT_QPA_PLATFORM; do
  [ -n "${!v+x}" ] && keep+=("$v=${!v}")
done
exec runuser -u "$USER_NAME" -- env -i HOME="$HOME_DIR" USER="$USER_NAME" LOGNAME="$USER_NAME" \
  PATH=/usr/local/bin:/usr/bin:/bin LANG="${LANG:-C.UTF-8}" "${keep[@]}" \
  bash "$COPY/scripts/test.sh" "$@"

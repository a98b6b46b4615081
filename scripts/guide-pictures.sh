#!/usr/bin/env bash
# Renders the pictures of the clerk's guide (使用说明) anew into screenshots/
# (the guide-*.png that admin/guide/guide.html shows), as the real program
# shows its one house of one new program folder (app/tests/guideoffice.cpp)
# on a 1366×768 desktop under openbox, and checks each caption against them:
#
#   scripts/guide-pictures.sh [build tree]      (default: build-tests)
#
# The folder is made at /srv/office, the path every status bar of the
# pictures shows, inside a mount namespace of this command alone: a fresh
# tmpfs over /srv that nothing outside the namespace sees and that goes with
# it. Needs unshare (util-linux) and, unless run as root, user namespaces.
# Run it again after a change of the windows the pictures show (收据开单,
# 业主资料, the main window); a caption that no longer says what its picture
# shows fails it, naming the phrase.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build-tests}" && pwd)
case "$build/" in /srv/*) echo "the build tree is under /srv, which the rendering covers" >&2; exit 2 ;; esac
case "$root/" in /srv/*) echo "the source tree is under /srv, which the rendering covers" >&2; exit 2 ;; esac

cmake --build "$build" --target app_tests propfee-setup -j "${JOBS:-4}"
# as the suite runs its tests (a sanitizer build reports no leaks of the libraries)
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:quarantine_size_mb=64:malloc_context_size=10}"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
if [ "$(id -u)" = 0 ]; then
  namespace=(unshare --mount --propagation private)
else
  namespace=(unshare --user --map-root-user --mount --propagation private)
fi
# shellcheck disable=SC2016
timeout 600 "${namespace[@]}" bash -c '
  set -e
  mount -t tmpfs -o size=256m,mode=0755 propfee-guide /srv
  PROPFEE_GUIDE_FOLDER=/srv/office PROPFEE_GUIDE_PICTURES="$1" \
    "$2" --gtest_filter=GuidePictures.OneHouseOfOneNewFolderAsTheProgramShowsIt
' guide-pictures "$stage" "$build/app/app_tests"
cp "$stage"/guide-*.png "$root/screenshots/"
ls -l "$root"/screenshots/guide-*.png
# the guide carries its pictures inside: build it again and check it whole
cmake --build "$build" --target app_tests admin_tests -j "${JOBS:-4}"
"$build/app/app_tests" --gtest_filter='GuidePictures.*'
"$build/admin/admin_tests" --gtest_filter='UserGuide.*'

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
# Usage: ./test.sh [preset] [extra ctest arguments]   (preset: debug, sanitize, asan or tsan)
# Without arguments (as CI runs it): the debug build and all its tests, then the sanitizer
# lane (preset sanitize: the readers' tests and the fuzz seeds under AddressSanitizer and
# UndefinedBehaviorSanitizer, cmake/VelmoraSanitizerLane.cmake), whose tree builds while
# the debug tests run. A preset or CTest arguments run that one preset only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
preset=debug
lane=no
if [ $# -eq 0 ]; then lane=yes; fi
case "${1:-}" in debug|sanitize|asan|tsan) preset=$1; shift ;; esac
"$root/scripts/install-deps.sh"
build_start=$SECONDS
"$root/scripts/build.sh" "$preset"
build_seconds=$((SECONDS - build_start))
# The W3C HTML checker the report HTML export tests run offline, from the build tree.
if [ "$preset" = debug ] && [ ! -f "$root/build/vnu/node_modules/vnu-jar/build/dist/vnu.jar" ] && command -v npm >/dev/null; then
  npm install --prefix "$root/build/vnu" vnu-jar >/dev/null || echo "vnu-jar not installed; the HTML checker tests skip"
fi
cd "$root"
# The lane's tree builds beside the debug tests: they spend much of their time waiting on
# their peers, programs and window managers, time the compiler takes instead.
lane_log=$root/build/sanitizer-lane-build.log
if [ "$lane" = yes ]; then
  "$root/scripts/build.sh" sanitize >"$lane_log" 2>&1 &
  lane_build=$!
  lane_build_start=$SECONDS
fi
test_start=$SECONDS
status=0
# The tests' stores, mail folders and peers flush every commit to the disk; no test can tell
# whether a flush reached it (that takes a power cut), but on a disk shared with other work
# each one waits for everything else queued there. eatmydata turns fsync, fdatasync and
# O_SYNC into no-ops for the test processes and their peers. Not under the sanitizers: their
# runtimes must come first among the loaded libraries, and eatmydata preloads its own.
nosync=()
if [ "$preset" = debug ] && command -v eatmydata >/dev/null; then nosync=(eatmydata); fi
# One job more than processors: the two walks of the running program spend most of their
# time waiting on the program, its window manager and its servers, and on a two-core machine
# they would otherwise hold both jobs for four minutes.
jobs=$(( $(nproc) + 1 ))
# The fuzz targets' seeds replay in the sanitizer lane, where a fault shows; the debug
# tree replays them only when the lane does not run.
skip_fuzz=()
if [ "$lane" = yes ]; then skip_fuzz=(-LE '^Fuzz$'); fi
"${nosync[@]}" ctest --preset "$preset" -j "$jobs" "${skip_fuzz[@]}" "$@" || status=$?
echo "build: ${build_seconds} s, tests: $((SECONDS - test_start)) s"
if [ "$lane" = yes ]; then
  lane_status=0
  wait "$lane_build" || lane_status=$?
  echo "sanitizer lane: build ended $((SECONDS - lane_build_start)) s after it started"
  if [ "$lane_status" != 0 ]; then
    tail -n 60 "$lane_log"
    echo "sanitizer lane: the build failed (whole log in $lane_log)"
    exit 1
  fi
  lane_start=$SECONDS
  ctest --preset sanitize -j "$jobs" || status=$?
  echo "sanitizer lane: tests: $((SECONDS - lane_start)) s"
  # The dangling warnings over the units of src/ the lane did not compile.
  "$root/scripts/dangling-check.sh" || status=$?
fi
exit $status

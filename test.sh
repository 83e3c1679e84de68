#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
# Usage: ./test.sh [preset] [extra ctest arguments]   (preset: debug, asan or tsan)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
preset=debug
case "${1:-}" in debug|asan|tsan) preset=$1; shift ;; esac
"$root/scripts/install-deps.sh"
build_start=$SECONDS
"$root/scripts/build.sh" "$preset"
build_seconds=$((SECONDS - build_start))
# The W3C HTML checker the report HTML export tests run offline, from the build tree.
if [ "$preset" = debug ] && [ ! -f "$root/build/vnu/node_modules/vnu-jar/build/dist/vnu.jar" ] && command -v npm >/dev/null; then
  npm install --prefix "$root/build/vnu" vnu-jar >/dev/null || echo "vnu-jar not installed; the HTML checker tests skip"
fi
test_start=$SECONDS
cd "$root"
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
"${nosync[@]}" ctest --preset "$preset" -j "$jobs" "$@" || status=$?
echo "build: ${build_seconds} s, tests: $((SECONDS - test_start)) s"
exit $status

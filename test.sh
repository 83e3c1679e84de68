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
test_start=$SECONDS
cd "$root"
status=0
ctest --preset "$preset" -j "$(nproc)" "$@" || status=$?
echo "build: ${build_seconds} s, tests: $((SECONDS - test_start)) s"
exit $status

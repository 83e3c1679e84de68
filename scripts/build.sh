#!/usr/bin/env bash
# Configures (once) and builds a preset; "debug" unless a preset name is given. Targets
# after the preset name build only those (and what they need).
# Usage: scripts/build.sh [preset] [target ...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${1:-debug}
[ $# -gt 0 ] && shift
cd "$root"
dir=build
[ "$preset" = debug ] || dir=build-$preset
# VELMORA_LINE_TABLES_ONLY=1 (set by .ci/run) configures a new tree with line tables only.
configure=()
if [ "${VELMORA_LINE_TABLES_ONLY:-0}" = 1 ]; then configure+=(-DVELMORA_LINE_TABLES_ONLY=ON); fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake --preset "$preset" "${configure[@]}" >/dev/null
fi
if [ $# -gt 0 ]; then
  cmake --build --preset "$preset" --target "$@"
else
  cmake --build --preset "$preset"
fi

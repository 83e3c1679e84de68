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
if [ ! -f "$dir/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
if [ $# -gt 0 ]; then
  cmake --build --preset "$preset" --target "$@"
else
  cmake --build --preset "$preset"
fi

#!/usr/bin/env bash
# Configures (once) and builds a preset; "debug" unless a preset name is given.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${1:-debug}
cd "$root"
dir=build
[ "$preset" = debug ] || dir=build-$preset
if [ ! -f "$dir/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset"

#!/usr/bin/env bash
# Installs what is missing, builds the program optimised (the release preset, in
# build-release; the tests keep the debug build in build) and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release velmora
exec "$root/build-release/bin/velmora" "$@"

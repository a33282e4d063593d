#!/usr/bin/env bash
# Builds FlintMARLIN (the door and flintmarlin-admin) and starts a local
# game on the example configuration, in the example's own directory (its
# data directory is examples/local/data). Installs only what the game
# needs; a build directory made here leaves the tests out until
# scripts/test.sh builds them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --game
flags=()
[ -f build/CMakeCache.txt ] || flags=(-DFM_TESTS=OFF)
cmake -S . -B build -G Ninja "${flags[@]}" >/dev/null
cmake --build build --target flintmarlin flintmarlin-admin
cd examples/local
exec ../../build/flintmarlin flintmarlin.cfg /L

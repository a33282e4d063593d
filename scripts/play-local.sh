#!/usr/bin/env bash
# Builds FlintMARLIN and starts a local game on the example configuration,
# in the example's own directory (its data directory is examples/local/data).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target flintmarlin
cd examples/local
exec ../../build/flintmarlin flintmarlin.cfg /L

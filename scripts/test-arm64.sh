#!/usr/bin/env bash
# Cross-builds FlintMARLIN for Linux arm64 (build-arm64/) and runs every
# test under qemu-user, the end-to-end ones with the arm64 door and tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --arm64
build=build-arm64
cmake -S . -B "$build" -G Ninja -DFM_TESTS=ON --toolchain cmake/aarch64-linux-gnu.cmake >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

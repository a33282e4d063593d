#!/usr/bin/env bash
# Cross-builds FlintMARLIN for Linux arm64 (build-arm64/) and runs every
# test under qemu-user, the end-to-end ones with the arm64 door and tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --arm64
build=build-arm64
cmake -S . -B "$build" -G Ninja -DFM_TESTS=ON --toolchain cmake/aarch64-linux-gnu.cmake >/dev/null
cmake --build "$build"
# qemu-user passes no ext4 ioctl through, so the power cut of a loop device
# cannot be made from an emulated test (EXT4_IOC_SHUTDOWN gives ENOSYS).
unemulated=ShownTurnsSoak.PowerCutsLoseNothingShown
echo "test-arm64: $unemulated left out: qemu-user has no ext4 shutdown ioctl for its power cut"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E "^$unemulated\$"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing;
# with --game only those that building the door and the tool needs.
set -euo pipefail
cd "$(dirname "$0")/.."
game=(cmake ninja-build g++ pkg-config libncurses-dev nlohmann-json3-dev libsodium-dev zlib1g-dev)
tests=(clang libgtest-dev googletest libbenchmark-dev libvterm-dev faketime strace binkd e2fsprogs mount)
if [ "${1:-}" = "--game" ]; then
  scripts/apt-install-missing.sh "${game[@]}"
else
  scripts/apt-install-missing.sh "${game[@]}" "${tests[@]}"
fi

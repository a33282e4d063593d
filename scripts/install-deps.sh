#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/apt-install-missing.sh cmake ninja-build g++ clang pkg-config libncurses-dev libgtest-dev googletest \
  libbenchmark-dev libvterm-dev faketime strace nlohmann-json3-dev zlib1g-dev \
  libsodium-dev binkd

#!/usr/bin/env bash
# Builds every program and test with clang (build-clang/), as scripts/test.sh
# builds them with g++: the code is held to both compilers' warnings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DFM_TESTS=ON >/dev/null
cmake --build build-clang

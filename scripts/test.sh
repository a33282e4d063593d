#!/usr/bin/env bash
# Builds FlintMARLIN and runs every test. With --sanitize, in a separate
# AddressSanitizer and UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-web-deps.sh --browser
build=build
flags=(-DFM_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DFM_TESTS=ON -DFM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
# faketime's wrapper leaves its shared memory and semaphore behind when it
# is killed; a later wrapper that gets the same process number then fails
# with "sem_open: File exists". Clear those of wrappers no longer running.
for f in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
  [ -e "$f" ] || continue
  pid=${f##*_}
  kill -0 "$pid" 2>/dev/null || rm -f "$f"
done
jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs"

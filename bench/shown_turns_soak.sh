#!/usr/bin/env bash
# The soak of shown turns, run for longer than the test suite runs it:
# nodes killed at random after their results, on a plain directory and on
# a tmpfs that keeps filling up; the totals and the jackpot must add up to
# what the callers were shown. Each of the two runs takes SECONDS.
#   bench/shown_turns_soak.sh [SECONDS] [build directory]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-120}"
build="$(realpath "${2:-$here/build}")"
[ -x "$build/tests/test_e2e" ] || { echo "no tests in $build (build first)" >&2; exit 2; }
FM_SOAK_SECONDS="$seconds" exec "$build/tests/test_e2e" --gtest_filter='ShownTurnsSoak.*'

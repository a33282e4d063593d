#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing;
# with --game only those that building the door and the tool needs. With
# --arm64 as well, what cross-building them for Linux arm64 needs (the
# cross compiler and the arm64 libraries by multiarch) and, for the tests,
# qemu-user registered to run arm64 programs.
set -euo pipefail
cd "$(dirname "$0")/.."
game=(cmake ninja-build g++ pkg-config nlohmann-json3-dev)
game_libs=(libncurses-dev libsodium-dev zlib1g-dev)
tests=(clang googletest libbenchmark-dev strace binkd e2fsprogs mount)
tests_libs=(libgtest-dev libvterm-dev libfaketime)
only_game=false
arm64=false
for arg in "$@"; do
  case $arg in
    --game) only_game=true ;;
    --arm64) arm64=true ;;
    *) echo "usage: $0 [--game] [--arm64]" >&2; exit 2 ;;
  esac
done
wanted=("${game[@]}" "${game_libs[@]}")
$only_game || wanted+=("${tests[@]}" "${tests_libs[@]}")
if $arm64; then
  libs=("${game_libs[@]}")
  $only_game || libs+=(libstdc++6 "${tests_libs[@]}")
  wanted+=(crossbuild-essential-arm64 pkgconf:arm64 "${libs[@]/%/:arm64}")
  $only_game || wanted+=(qemu-user qemu-user-static)
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  dpkg --print-foreign-architectures | grep -qx arm64 || $SUDO dpkg --add-architecture arm64
fi
scripts/apt-install-missing.sh "${wanted[@]}"
$arm64 && ! $only_game && scripts/register-qemu-arm64.sh
exit 0

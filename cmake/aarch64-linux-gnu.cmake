# Cross-builds for Linux arm64 (a Raspberry Pi's 64-bit OS, Debian arm64)
# on an x86-64 Debian machine with crossbuild-essential-arm64 and the
# arm64 libraries installed by multiarch (scripts/install-deps.sh --arm64):
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
# The tests then run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: the arm64 libraries, archives and CMake packages are in
# /usr/lib/aarch64-linux-gnu beside the machine's own.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
# ctest runs each test program (and lists a GoogleTest program's tests)
# through the emulator; programs the tests start in turn need qemu-aarch64
# registered with binfmt_misc. Both take the arm64 C library that multiarch
# installs (/lib/ld-linux-aarch64.so.1), as the package does, not the cross
# toolchain's copy: under "-L /usr/aarch64-linux-gnu" a child forked at
# exit (the file watch's hand-off) spins for ever in qemu 7.2.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

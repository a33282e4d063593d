# Cross-building the Windows x86-64 programs on Debian with mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/build-windows.sh sets this up (libsodium included) and packs the zip.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FM_MINGW_TRIPLE x86_64-w64-mingw32)

# The POSIX-threads flavour: std::thread and std::mutex need it.
set(CMAKE_C_COMPILER ${FM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FM_MINGW_TRIPLE}-windres)

# Libraries and headers of the target from the mingw root (and from a
# prefix the build script fills, such as its libsodium); header-only
# packages (nlohmann-json) from the build machine's /usr too.
set(CMAKE_FIND_ROOT_PATH /usr/${FM_MINGW_TRIPLE} ${FM_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Wine runs the tests' programs where the build machine cannot.
find_program(FM_WINE NAMES wine64 wine)
if(FM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FM_WINE})
endif()

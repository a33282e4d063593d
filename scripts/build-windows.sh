#!/usr/bin/env bash
# Cross-builds the Windows x86-64 door and tool with mingw-w64 and packs
# build-windows/flintmarlin-VERSION-windows-x64.zip: flintmarlin.exe,
# flintmarlin-admin.exe, LICENSE, README.md (the Windows sysop's read-me)
# and an example node configuration (example-node.cfg, a name init never
# writes, so that it hides none of init's). Checks that the programs import
# only DLLs that every Windows has.
# Usage: scripts/build-windows.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
scripts/apt-install-missing.sh cmake ninja-build mingw-w64 libz-mingw-w64-dev nlohmann-json3-dev zip binutils-mingw-w64-x86-64
scripts/windows-sodium.sh "$build/sodium"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DFM_WINDOWS_PREFIX="$(realpath "$build/sodium")" -DCMAKE_BUILD_TYPE=Release -DFM_TESTS=OFF >/dev/null
cmake --build "$build" -j"${FM_JOBS:-6}"

# Only the system's own DLLs.
allowed='^(kernel32|user32|advapi32|ws2_32|bcrypt|msvcrt)\.dll$'
for exe in flintmarlin.exe flintmarlin-admin.exe; do
  while read -r dll; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "build-windows: $exe imports $dll, which Windows does not have" >&2
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$build/$exe" | sed -n 's/^\s*DLL Name: //p')
done

version=$(sed -n 's/^project(FlintMARLIN VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="flintmarlin-$version-windows-x64"
stage="$build/$name"
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/flintmarlin.exe" "$build/flintmarlin.exe"
x86_64-w64-mingw32-strip -o "$stage/flintmarlin-admin.exe" "$build/flintmarlin-admin.exe"
# The texts with Windows line ends, as Notepad shows them.
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
sed 's/$/\r/' docs/windows.md >"$stage/README.md"
sed 's/$/\r/' examples/windows/example-node.cfg >"$stage/example-node.cfg"
(cd "$build" && zip -qr "$name.zip" "$name")
echo "$build/$name.zip"

#!/usr/bin/env bash
# Cross-builds libsodium for Windows x86-64 (static) into PREFIX, from the
# Debian source package of the libsodium this machine's Debian ships (with
# Debian's patches). Its apt state is kept in the build folder: the
# machine's own sources are read, not changed.
# Usage: scripts/windows-sodium.sh PREFIX
set -euo pipefail
prefix=$(realpath -m "$1")
if [ -f "$prefix/lib/libsodium.a" ]; then exit 0; fi
cd "$(dirname "$0")/.."
scripts/apt-install-missing.sh mingw-w64 dpkg-dev make autoconf automake libtool
work="$prefix/src"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial"
# deb-src entries for the Debian mirrors the machine already uses.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] && sed -n 's/^Types:.*deb\b.*$/Types: deb-src/;p' "$f"
  echo
done > "$work/apt/src.sources"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$work/apt/src.list"
fi
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/src.list" -o "Dir::Etc::SourceParts=$work/apt"
  -o "Dir::State::Lists=$work/apt/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
touch "$work/apt/src.list"
apt-get "${apt_opts[@]}" update -qq
(cd "$work" && apt-get "${apt_opts[@]}" source -qq libsodium >/dev/null)
source_dir=$(find "$work" -maxdepth 1 -type d -name 'libsodium-*' | head -1)
[ -n "$source_dir" ] || { echo "windows-sodium: no libsodium source unpacked in $work" >&2; exit 1; }
cd "$source_dir"
autoreconf -fi >"$work/autoreconf.log" 2>&1
./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static \
  --disable-dependency-tracking CC=x86_64-w64-mingw32-gcc-posix >"$work/configure.log" 2>&1 ||
  { tail -30 "$work/configure.log" >&2; exit 1; }
make -j"${FM_JOBS:-6}" >"$work/make.log" 2>&1 || { tail -30 "$work/make.log" >&2; exit 1; }
make install >"$work/install.log" 2>&1 || { tail -30 "$work/install.log" >&2; exit 1; }

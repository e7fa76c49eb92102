#!/usr/bin/env bash
# Installs the x86-64 and the i386 Linux builds into one prefix, then uses each: both
# command-line hosts answer, and a find_package consumer and a pkg-config consumer of
# each bitness build, link and run against their own library.
#   multiarch.sh X64_BUILD_DIR X86_BUILD_DIR SOURCE_DIR
set -eu
x64=$1 x86=$2 src=$3
source "$src/scripts/common.sh"
for tree in "$x64" "$x86"; do
  lib=$(tree_fact "$tree" library) || exit 2
  [ -e "$tree/$lib" ] || { echo "error: $tree holds no $lib; build that tree first" >&2; exit 2; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-multiarch.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$x64" --prefix "$prefix" >/dev/null
cmake --install "$x86" --prefix "$prefix" >/dev/null
for arch in $(tree_fact "$x64" multiarch) $(tree_fact "$x86" multiarch); do
  for f in cmake/arcuv/arcuvConfig.cmake pkgconfig/arcuv.pc; do
    [ -f "$prefix/lib/$arch/$f" ] || { echo "FAIL: no lib/$arch/$f"; exit 1; }
  done
done
for cli in arcuv arcuv32; do
  out=$("$prefix/bin/$cli" --hex circle 0 1 1 2 2 1 | tail -1)
  [ "$out" = "0x3f800000,0x3f800000,0x3f800000" ] || { echo "FAIL: bin/$cli answered '$out'"; exit 1; }
  echo "ok: bin/$cli finds its own library"
done
for bits in 64 32; do
  tree=$x64 m32=""
  if [ $bits = 32 ]; then tree=$x86 m32=-m32; fi
  # Each consumer built as its library's tree was: same toolchain, same multiarch folder.
  toolchain=$(tree_fact "$tree" toolchain) arch=$(tree_fact "$tree" multiarch)
  cmake -S "$src/tests/consumer" -B "$tmp/cmake$bits" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >"$tmp/configure$bits.log" 2>&1 \
    || { cat "$tmp/configure$bits.log"; echo "FAIL: find_package for the $bits-bit consumer"; exit 1; }
  cmake --build "$tmp/cmake$bits" >"$tmp/build$bits.log" 2>&1 || { cat "$tmp/build$bits.log"; exit 1; }
  "$tmp/cmake$bits/consumer"
  echo "ok: $bits-bit find_package(arcuv CONFIG) from the shared prefix"
  export PKG_CONFIG_PATH=$prefix/lib/$arch/pkgconfig
  libdir=$(pkg-config --variable=libdir arcuv)
  # shellcheck disable=SC2046
  c++ $m32 -std=c++17 "$src/tests/consumer/main.cpp" -o "$tmp/pc$bits" $(pkg-config --cflags --libs arcuv) \
    -Wl,-rpath,"$libdir" -ldl
  "$tmp/pc$bits" "$libdir/$(tree_fact "$tree" library)"
  echo "ok: $bits-bit pkg-config from lib/$arch/pkgconfig, run-time path from -Wl,-rpath"
done

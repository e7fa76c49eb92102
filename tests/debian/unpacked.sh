#!/usr/bin/env bash
# The Debian packages of an architecture this machine runs only under an emulator
# (arm64, under qemu-user), cross-built from the source package (scripts/debian.sh
# packages, shared with the other Debian suites), unpacked with dpkg-deb -x, then used
# from the unpacked files under the emulator: the packaged arcuv loads the packaged
# library, its man page is there, and a C program built with pkg-config and a CMake
# project with find_package(arcuv) against those files run and print the circle.
#   unpacked.sh TREE      TREE: the build tree of that architecture, for its emulator,
#                         cross compiler and library folder
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
source "$HERE/lib.sh"
[ $# -eq 1 ] || { echo "usage: unpacked.sh TREE" >&2; exit 2; }
tree=$(cd "$1" && pwd)
triplet=$(tree_fact "$tree" multiarch)
runner=$(tree_fact "$tree" runner)
toolchain=$(tree_fact "$tree" toolchain)
[ -n "$triplet" ] && [ -n "$runner" ] && [ -n "$toolchain" ] \
  || { echo "error: $tree is no cross-built Linux tree with an emulator (its arcuv_tree.txt names no multiarch folder, runner or toolchain)" >&2; exit 2; }
arch=$(dpkg-architecture -qDEB_HOST_ARCH -t"$triplet" 2>/dev/null)
packages "building the packages"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-debian.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
x=$tmp/unpacked lib=$tmp/unpacked/usr/lib/$triplet
for deb in "$debs"/*_"$arch".deb; do
  echo "dpkg-deb -x $(basename "$deb")"
  dpkg-deb -x "$deb" "$x"
done
fail() { echo "FAIL: $*"; exit 1; }
cd "$tmp"
# $runner is a command and its options, split on purpose.
# shellcheck disable=SC2086
run() { $runner "$@"; }

echo; echo "# the packaged arcuv, under $runner"
run "$x/usr/bin/arcuv" --version
run "$x/usr/bin/arcuv" --version | grep -qx "library $lib/libarcuv64.so.1 [0-9.]*" \
  || fail "the packaged arcuv does not load the packaged library $lib/libarcuv64.so.1"
out=$(run "$x/usr/bin/arcuv" --hex circle 0 1 1 2 2 1 | tail -1)
echo "arcuv --hex circle 0 1 1 2 2 1 -> $out"
[ "$out" = "0x3f800000,0x3f800000,0x3f800000" ] || fail "the packaged arcuv answered '$out'"
page=$(zcat "$x/usr/share/man/man1/arcuv.1.gz")
grep -q '^\.TH ARCUV "1"' <<<"$page" || fail "no man page arcuv(1) in arcuv-tools"
grep -q '^\.SS circle' <<<"$page" || fail "the man page does not describe the circle command"

echo; echo "# C, pkg-config (the unpacked files as the sysroot)"
flags=$(PKG_CONFIG_SYSROOT_DIR=$x PKG_CONFIG_LIBDIR=$lib/pkgconfig pkg-config --cflags --libs arcuv)
echo "pkg-config --cflags --libs arcuv: $flags"
# shellcheck disable=SC2086
"$triplet-gcc" -std=c99 -Wall -Wextra -Werror "$ROOT/tests/debian/consumer.c" -o consumer-c $flags
run -E LD_LIBRARY_PATH="$lib" ./consumer-c libarcuv64.so.1

echo; echo "# C++, CMake find_package(arcuv)"
cmake -S "$ROOT/tests/consumer" -B cmake -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -Darcuv_DIR="$lib/cmake/arcuv" >cmake.log 2>&1 || { cat cmake.log; fail "find_package(arcuv) in the unpacked files"; }
cmake --build cmake >build.log 2>&1 || { cat build.log; fail "building the CMake consumer"; }
run -E LD_LIBRARY_PATH="$lib" ./cmake/consumer
echo "ok: the $(basename "$tree") packages, unpacked, answer under $runner"

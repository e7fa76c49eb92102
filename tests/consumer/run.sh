#!/bin/sh
# Installs a build into a temporary prefix and consumes it the two usual ways:
# find_package(arcuv CONFIG) in a separate CMake project, and pkg-config.
#   run.sh BUILD_DIR SOURCE_DIR [TOOLCHAIN_FILE]
# (environment: ARCUV_CXX, ARCUV_RUNNER, below)
set -eu
build=$1 src=$2 toolchain=${3:-}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-consumer.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "installed into a temporary prefix"

cmake -S "$src/tests/consumer" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log"; exit 1; }
cmake --build "$tmp/cmake" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; exit 1; }
# shellcheck disable=SC2086
${ARCUV_RUNNER:-} "$tmp/cmake/consumer"
echo "ok: find_package(arcuv CONFIG)"

libdir=$(dirname "$(find "$prefix" -name 'arcuv.pc' | head -1)")/..
export PKG_CONFIG_PATH=$libdir/pkgconfig
# ARCUV_CXX and ARCUV_RUNNER: the tree's compiler with its flags (-m32 for i386, the cross
# compiler for arm64) and how its programs run (qemu-user), as the build tree sets them.
# shellcheck disable=SC2046,SC2086
${ARCUV_CXX:-c++} -std=c++17 "$src/tests/consumer/main.cpp" -o "$tmp/pc-consumer" $(pkg-config --cflags --libs arcuv) -ldl
# shellcheck disable=SC2086
LD_LIBRARY_PATH=$(pkg-config --variable=libdir arcuv) ${ARCUV_RUNNER:-} "$tmp/pc-consumer" \
  "$(pkg-config --variable=libdir arcuv)/lib$(pkg-config --libs-only-l arcuv | sed 's/^ *-l//; s/ *$//').so"
echo "ok: pkg-config"

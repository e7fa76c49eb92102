#!/usr/bin/env bash
# The fifth binary, build/wasm/arcuv.wasm, from the same sources as the other four with
# Debian's Emscripten: the wasm tree of the tree table (cmake/toolchain-emscripten.cmake),
# built alone, with its test harness (build/wasm/tests/arcuv_tests.js). Prints the module's
# path. scripts/test.sh wasm builds and tests it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
mkdir -p "$BUILD"
build_all wasm >&2
echo "$BUILD/wasm/$(library_of wasm)"

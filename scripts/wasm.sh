#!/usr/bin/env bash
# The fifth binary: build/wasm/arcuv.wasm, from the same sources as the other four, with
# Debian's Emscripten. A standalone module with no imports that exports the memory and
# the nine functions under their UTF-8 names, taken from arcuv.def. Also builds the test
# harness as a Node program that loads arcuv.wasm by path (build/wasm/arcuv_tests.js).
set -euo pipefail
source "$(dirname "$0")/common.sh"
out=$BUILD/wasm
mkdir -p "$out/obj"
command -v em++ >/dev/null || { echo "error: em++ not found; install Debian's emscripten (scripts/setup.sh does)" >&2; exit 2; }
# Emscripten's JavaScript passes need Debian's node-acorn, which another Node finds only here.
[ -d /usr/share/nodejs ] && export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
version=$(sed -n 's/^project(arcuv VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
IFS=. read -r major minor patch <<<"$version"
sed -e "s/@PROJECT_VERSION@/$version/; s/@PROJECT_VERSION_MAJOR@/$major/; s/@PROJECT_VERSION_MINOR@/$minor/; s/@PROJECT_VERSION_PATCH@/$patch/" \
  "$ROOT/include/arcuv_version.h.in" > "$out/arcuv_version.h"
# The arithmetic flags of every build: no contraction, no fast-math, sin and cos stay two
# calls; the float routines come from Emscripten's C library (musl).
flags=(-O2 -std=c++17 -ffp-contract=off -fno-math-errno -fno-builtin-sin -fno-builtin-cos -fno-builtin-sinf
       -fno-builtin-cosf -Wall -Wextra -Werror -I"$ROOT/src" -I"$ROOT/include" -I"$out")
objs=()
for src in "$ROOT"/src/arc/*.cpp "$ROOT"/src/uv/*.cpp; do
  obj=$out/obj/$(basename "$src" .cpp).o
  em++ "${flags[@]}" -fno-exceptions -fno-rtti -c "$src" -o "$obj"
  objs+=("$obj")
done
exports=()
while read -r name; do exports+=("--export=$name"); done < <(sed -n 's/^ *"\([^"]*\)" *@[0-9]*/\1/p' "$ROOT/src/exports/arcuv.def")
[ ${#exports[@]} -gt 0 ] || { echo "error: no exports read from src/exports/arcuv.def" >&2; exit 1; }
sysroot=$(em-config CACHE 2>/dev/null || echo /usr/share/emscripten/cache)/sysroot/lib/wasm32-emscripten
wasmld=$(command -v wasm-ld || command -v wasm-ld-14) || { echo "error: no wasm-ld; install lld (Debian)" >&2; exit 2; }
"$wasmld" --no-entry --strip-all "${exports[@]}" "${objs[@]}" -L"$sysroot" -lc -lcompiler_rt -o "$out/arcuv.wasm"
echo "built $out/arcuv.wasm ($(wc -c <"$out/arcuv.wasm") bytes, ${#exports[@]} exports)"

# The suites that apply to WebAssembly (no guard pages, threads, allocator or x87 here).
em++ "${flags[@]}" -fno-builtin -DARCUV_LOADER_WASM_HOST -I"$ROOT/tests" \
  "$ROOT"/tests/{main,interface_test,kit_test,smooth_test,layout_test,arc_test}.cpp "$ROOT/tests/wasm/host.cpp" \
  --js-library "$ROOT/tests/wasm/shims.js" -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 \
  -sSINGLE_FILE=1 \
  -o "$out/arcuv_tests.js"
echo "built $out/arcuv_tests.js"

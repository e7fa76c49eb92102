#!/usr/bin/env bash
# Benchmarks: build the two x86 Linux binaries and time every export on each, smoothing
# beside the literal quadratic search and a floor loop, all in the same run; the arm64
# binary under qemu-user the same way (without the literal search), its times emulated
# and so only its ratios meaningful; then the Python binding's list path against its
# buffer path, and the Blender add-on's operators against the bmesh floor and Blender's
# own Straighten, with their extra peak memory, each case in a fresh Blender, and Follow
# Island's cost on one grid row at 10^4, 10^5 and 2.5 x 10^5 faces; then
# arcuv.wasm against the native build, and the npm package's whole-chain calls; then how
# the arm64 and WebAssembly C libraries' acosf, cosf and sinf differ from x86-64's; and the
# command line against awk.
#   scripts/bench.sh        all of it
#   scripts/bench.sh cli    only the command line against awk (builds linux-x64 alone)
set -euo pipefail
source "$(dirname "$0")/common.sh"
only=""
case ${1:-} in
  "") ;;
  cli) only=cli ;;
  -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
  *) echo "error: unknown argument '$1' (see --help)" >&2; exit 2 ;;
esac
bash "$ROOT/scripts/setup.sh" bench
mkdir -p "$BUILD"

# The command line on every command that reads a chain, 10^5 and 10^6 points, against awk
# printing two fields of the same file in the same run: times, their ratio, peak memory.
cli_bench() {
  echo
  echo "== the command line (linux-x64) against awk"
  "$(python_with)" "$ROOT/bench/cli_bench.py" "$BUILD/linux-x64/bench/arcuv_peak" \
    "$BUILD/linux-x64/$(tree_fact "$BUILD/linux-x64" cli)"
}
if [ "$only" = cli ]; then
  build_all linux-x64
  cli_bench
  exit 0
fi
read -r addon_linux addon_windows < <(tree_with_suite blender)
build_all linux-x64 linux-x86 linux-arm64 "$addon_windows" wasm
echo
echo "== linux-x64 ($(library_of linux-x64)), Google Benchmark"
"$BUILD/linux-x64/bench/arcuv_bench" "$BUILD/linux-x64/$(library_of linux-x64)" --benchmark_color=false
echo
echo "== linux-x86 ($(library_of linux-x86)), plain timing harness"
"$BUILD/linux-x86/bench/arcuv_bench_plain" "$BUILD/linux-x86/$(library_of linux-x86)"
echo
echo "== linux-arm64 ($(library_of linux-arm64)), plain timing harness under qemu-user: EMULATED"
echo "(every time here is qemu translating aarch64 code on this x86-64 machine, no speed claim"
echo " for arm64 hardware; only ratios within this run, such as x floor, say anything)"
read -r -a arm64_runner <<<"$(tree_fact "$BUILD/linux-arm64" runner)"
"${arm64_runner[@]}" "$BUILD/linux-arm64/bench/arcuv_bench_plain" "$BUILD/linux-arm64/$(library_of linux-arm64)" \
  --no-literal
echo
echo "== Python binding on linux-x64: lists of tuples against float32 buffers"
py=$(python_with)
# The package as the wheel lays it out: the binding with the library and its helper.
stage=$(mktemp -d)
cp -r "$ROOT/python/arcuv" "$stage/"
cp -L "$BUILD/linux-x64/$(library_of linux-x64)" "$BUILD/linux-x64/$(tree_fact "$BUILD/linux-x64" batch)" "$stage/arcuv/"
"$py" "$ROOT/bench/python_bench.py" "$BUILD/linux-x64/$(library_of linux-x64)" --package "$stage"
rm -rf "$stage"
echo
# ARCUV_BLENDERS="host sid" picks generations (default: every one the tests run on).
for gen in ${ARCUV_BLENDERS:-${BLENDERS[@]}}; do
  root=$(blender_root "$gen") || exit 2
  echo "== Blender add-on against the bmesh floor and Blender's own Straighten: $gen, $(blender_version "$root")"
  work=$(mktemp -d -p "$BUILD" blender-bench.XXXXXX)  # under the build folder: roots see it
  zip=$(addon_for "$gen" "$BUILD/$addon_linux" "$BUILD/$addon_windows" "$work") || exit 2
  mkdir -p "$work/scripts" "$work/home"
  # Only the bench's own lines: not the operators' reports, nor Blender's start-up noise.
  in_blender "$root" env HOME="$work/home" BLENDER_USER_SCRIPTS="$work/scripts" \
    blender -b --factory-startup --python-exit-code 1 --python "$ROOT/bench/blender_bench.py" -- "$zip" 2>/dev/null \
    | grep -v -E '^(Info|Warning): arcuv|^STATUS |^Blender quit|^$|file-systems'
  rm -rf "$work"
  echo
done
echo
echo "== arcuv.wasm in Node against the native x86-64 build, and its elementary functions"
native=$("$BUILD/linux-x64/bench/arcuv_bench_plain" "$BUILD/linux-x64/$(library_of linux-x64)" | awk '$1=="100000"{print $2}')
node "$ROOT/bench/wasm_bench.mjs" "$BUILD/wasm/$(library_of wasm)" "$native"
work=$(mktemp -d)
[ -d /usr/share/nodejs ] && export NODE_PATH=/usr/share/nodejs
em++ -O2 -ffp-contract=off -fno-builtin -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1 -o "$work/wasm.js" "$ROOT/bench/elementary_diff.cpp"
"$BUILD/linux-x64/bench/arcuv_elementary_diff" "$work/native.bin"
node "$work/wasm.js" "$work/wasm.bin"
echo "acosf, cosf, sinf: WebAssembly (musl) against x86-64 (glibc), 10^6 values each:"
"$py" "$ROOT/bench/elementary_diff.py" "$work/native.bin" "$work/wasm.bin"
# The arm64 tree's build, its C library run under qemu-user, whose floating point is IEEE
# arithmetic bit for bit: the bits arm64 hardware gives.
"${arm64_runner[@]}" "$BUILD/linux-arm64/bench/arcuv_elementary_diff" "$work/arm64.bin"
echo "acosf, cosf, sinf: arm64 (glibc, under qemu-user) against x86-64 (glibc), 10^6 values each:"
"$py" "$ROOT/bench/elementary_diff.py" "$work/native.bin" "$work/arm64.bin"
rm -rf "$work"
cli_bench

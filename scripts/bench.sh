#!/usr/bin/env bash
# Benchmarks: build the two Linux binaries and time every export on each, smoothing
# beside the literal quadratic search and a floor loop, all in the same run.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/setup.sh"
mkdir -p "$BUILD"
build_all linux-x64 linux-x86
echo
echo "== linux-x64 ($(library_of linux-x64)), Google Benchmark"
"$BUILD/linux-x64/bench/arcuv_bench" "$BUILD/linux-x64/$(library_of linux-x64)" --benchmark_color=false
echo
echo "== linux-x86 ($(library_of linux-x86)), plain timing harness"
"$BUILD/linux-x86/bench/arcuv_bench_plain" "$BUILD/linux-x86/$(library_of linux-x86)"

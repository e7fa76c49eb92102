#!/usr/bin/env bash
# Every test: install what is missing, build the trees and run the suite against each
# (the Windows binaries under Wine).
#   scripts/test.sh                 all six trees (the four binaries and the two sanitizer
#                                   trees), then the WebAssembly build, its npm package and page
#   scripts/test.sh TREE ...        only these trees (linux-x64, linux-x86, windows-x64, ...;
#                                   wasm for the web build, which needs linux-x64 for its CLI)
#   scripts/test.sh --quick         linux-x64 alone, without the suites that need another
#                                   tree beside it (blender: windows-x64; multiarch: linux-x86)
set -euo pipefail
source "$(dirname "$0")/common.sh"
quick=""
web=""
trees=()
for a in "$@"; do
  case $a in
    --quick) quick=1 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    -*) echo "error: unknown option '$a' (see --help)" >&2; exit 2 ;;
    wasm) web=1 ;;
    *) tree_field "$a" library >/dev/null || exit 2; trees+=("$a") ;;
  esac
done
if [ -n "$quick" ]; then
  [ ${#trees[@]} -eq 0 ] || { echo "error: --quick runs linux-x64 alone; name no trees with it" >&2; exit 2; }
  trees=(linux-x64)
  bash "$ROOT/scripts/setup.sh" quick
else
  if [ ${#trees[@]} -eq 0 ] && [ -z "$web" ]; then trees=("${TARGETS[@]}"); web=1; fi
  # The web build's results are held to the native command line of linux-x64.
  if [ -n "$web" ] && [[ " ${trees[*]} " != *" linux-x64 "* ]]; then trees=(linux-x64 "${trees[@]}"); fi
  bash "$ROOT/scripts/setup.sh" all
fi
mkdir -p "$BUILD"
build_all "${trees[@]}"
failed=()
for t in "${trees[@]}"; do
  echo
  echo "== testing $t"
  exclude=()
  if [ -n "$quick" ]; then
    # Each needs a tree that --quick does not build beside this one.
    exclude=(-E '^(blender|multiarch)$')
    echo "(--quick: skipping blender: it needs windows-x64 built beside linux-x64; scripts/test.sh linux-x64 windows-x64 runs it)"
    echo "(--quick: skipping multiarch: it needs linux-x86 built beside linux-x64; scripts/test.sh linux-x64 linux-x86 runs it)"
  fi
  ctest --test-dir "$BUILD/$t" --output-on-failure --parallel "$(nproc)" "${exclude[@]}" || failed+=("$t")
done
if [ -n "$web" ]; then
  echo
  echo "== testing wasm (arcuv.wasm in Node, the npm package, the playground in Chromium)"
  bash "$ROOT/web/tests/run.sh" "$BUILD/linux-x64" || failed+=(wasm)
  trees+=(wasm)
fi
echo
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED on: ${failed[*]}"
  exit 1
fi
echo "all tests passed on: ${trees[*]}"

#!/usr/bin/env bash
# Every test: install what is missing, build the trees and run the suite against each
# (the Windows binaries under Wine, the arm64 one under qemu-user, arcuv.wasm in Node and
# Chromium).
#   scripts/test.sh                 every tree of the tree table (scripts/common.sh): the
#                                   five native binaries, the two sanitizer trees and wasm
#   scripts/test.sh TREE ...        only these trees (linux-x64, linux-x86, linux-arm64, ...,
#                                   wasm); a suite that needs another tree beside its own
#                                   runs when that tree is built, and is left out otherwise
#   scripts/test.sh --quick         linux-x64 alone, without the suites that need another
#                                   tree beside it, build the packages or build a copy of
#                                   the checkout
# Every suite left out is named, with the reason.
set -euo pipefail
source "$(dirname "$0")/common.sh"
quick=""
trees=()
for a in "$@"; do
  case $a in
    --quick) quick=1 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    -*) echo "error: unknown option '$a' (see --help)" >&2; exit 2 ;;
    *) tree_field "$a" name >/dev/null || exit 2; trees+=("$a") ;;
  esac
done
if [ -n "$quick" ]; then
  [ ${#trees[@]} -eq 0 ] || { echo "error: --quick runs linux-x64 alone; name no trees with it" >&2; exit 2; }
  trees=(linux-x64)
  bash "$ROOT/scripts/setup.sh" quick
else
  [ ${#trees[@]} -gt 0 ] || trees=("${TARGETS[@]}")
  bash "$ROOT/scripts/setup.sh" all
fi
mkdir -p "$BUILD"
# The Blenders the add-on's suite runs on: the newer ones in Debian roots, made here on
# the first run (side by side, about a minute each) and reused afterwards.
read -r addon_tree addon_sibling < <(tree_with_suite blender)
if [ -z "$quick" ] && [[ " ${trees[*]} " == *" $addon_tree "* ]] \
   && { [[ " ${trees[*]} " == *" $addon_sibling "* ]] || tree_built "$addon_sibling"; }; then
  blender_roots
fi
build_all "${trees[@]}"
failed=()
skipped=()
for t in "${trees[@]}"; do
  echo
  echo "== testing $t"
  # Suites that need a sibling tree: left out with --quick, or where that tree is
  # neither in this run nor built before.
  leave_out=()
  while read -r suite sibling; do
    [ -n "$suite" ] || continue
    why=""
    if [ -n "$quick" ]; then
      why="it needs $sibling built beside $t, and --quick builds $t alone"
    elif [[ " ${trees[*]} " != *" $sibling "* ]] && ! tree_built "$sibling"; then
      why="it needs $sibling built beside $t, and build/$sibling is not built"
    fi
    if [ -n "$why" ]; then
      echo "skipping $t's $suite suite: $why (scripts/test.sh $t $sibling runs it)"
      leave_out+=("$suite")
      skipped+=("$t:$suite")
    fi
  done < <(beside_pairs "$t")
  exclude=()
  # A suite is its test, or its tests SUITE-* (blender-host, blender-sid, ...).
  [ ${#leave_out[@]} -eq 0 ] || exclude=(-E "^($(IFS='|'; echo "${leave_out[*]}"))(-.*)?\$")
  # The suites that build the packages (the Debian ones in clean Debian roots, a minute
  # or more after any change), and those that build a copy of the checkout elsewhere:
  # --quick leaves them out by their labels.
  if [ -n "$quick" ]; then
    while read -r suite; do
      echo "skipping $t's $suite suite: it builds the packages, which --quick leaves out (scripts/test.sh $t runs it)"
      skipped+=("$t:$suite")
    done < <(ctest --test-dir "$BUILD/$t" -N -L '^packages$' | sed -n 's/^ *Test *#[0-9]*: *//p')
    while read -r suite; do
      echo "skipping $t's $suite suite: it builds a copy of the checkout in another folder, which --quick leaves out (scripts/test.sh $t runs it)"
      skipped+=("$t:$suite")
    done < <(ctest --test-dir "$BUILD/$t" -N -L '^checkout$' | sed -n 's/^ *Test *#[0-9]*: *//p')
    exclude+=(-LE '^(packages|checkout)$')
  fi
  ctest --test-dir "$BUILD/$t" --output-on-failure --parallel "$(nproc)" "${exclude[@]}" 2>&1 \
    | tee "$BUILD/$t/ctest.log" || failed+=("$t")
  # A suite that skips itself (exit status 77: root or a tool it names is missing) is
  # listed with those left out.
  while read -r suite; do
    echo "$t's $suite suite skipped itself (ctest --test-dir $BUILD/$t -R '^$suite\$' -V says why)"
    skipped+=("$t:$suite")
  done < <(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped.*/\1/p' "$BUILD/$t/ctest.log")
done
echo
[ ${#skipped[@]} -eq 0 ] || echo "suites left out: ${skipped[*]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED on: ${failed[*]}"
  exit 1
fi
echo "all tests passed on: ${trees[*]}"

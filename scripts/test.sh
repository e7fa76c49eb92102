#!/usr/bin/env bash
# Every test: install what is missing, build the four binaries and run the same suite
# against each of them (the Windows ones under Wine).
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/setup.sh"
mkdir -p "$BUILD"
build_all
failed=()
for t in "${TARGETS[@]}"; do
  echo
  echo "== testing $t"
  ctest --test-dir "$BUILD/$t" --output-on-failure --parallel "$(nproc)" || failed+=("$t")
done
echo
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED on: ${failed[*]}"
  exit 1
fi
echo "all tests passed on: ${TARGETS[*]}"

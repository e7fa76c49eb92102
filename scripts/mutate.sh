#!/usr/bin/env bash
# The mutation pass over the layouts' refusals (tests/mutation/mutate.py says what it
# changes): a copy of the checkout in build/mutation/checkout, its linux-x64 tree built,
# then each mutant of the four layout headers built there in turn and the layout suites
# run on it (arc_cases, circle_cases, grid_cases, batch, then cli, then python). Fails
# unless every mutant is killed or its survival explained. About half an hour.
#   scripts/mutate.sh                 every mutant
#   scripts/mutate.sh --list          the mutants, nothing built
#   scripts/mutate.sh --only TEXT     the mutants whose header, condition or change holds TEXT
#                                     (--only again: any of them)
set -euo pipefail
source "$(dirname "$0")/common.sh"
case ${1:-} in
  -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
esac
py=$(python_with) || exit 2
if [ "${1:-}" = --list ]; then
  exec "$py" "$ROOT/tests/mutation/mutate.py" "$ROOT" --list
fi
bash "$ROOT/scripts/setup.sh" quick
# The copy is refreshed over itself, its files keeping their times, so that a second
# pass rebuilds only what changed.
copy=$BUILD/mutation/checkout
mkdir -p "$copy"
tar -C "$ROOT" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
(
  ROOT=$copy BUILD=$copy/build
  configure_tree linux-x64
  cmake --build "$BUILD/linux-x64" --parallel >"$BUILD/linux-x64.build.log" 2>&1 \
    || { cat "$BUILD/linux-x64.build.log"; echo "error: building the copy's linux-x64 tree failed (above)" >&2; exit 1; }
)
"$py" "$ROOT/tests/mutation/mutate.py" "$copy" "$@" 2>&1 | tee "$BUILD/mutation/report.txt"

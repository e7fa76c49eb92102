#!/usr/bin/env bash
# Long fuzzing run, not part of CI: builds the libFuzzer tree (clang, ASan + UBSan) and
# fuzzes every export in parallel, each against the literal model, and the command line's
# argument parser and CSV reader.
#   scripts/fuzz.sh [SECONDS-PER-EXPORT]        default 300
#   scripts/fuzz.sh SECONDS --update-corpus     also merge what was found, minimised,
#                                               into the committed seed corpus
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds=${1:-300}
update=${2:-}
case $seconds in ''|*[!0-9]*) echo "error: seconds must be a whole number, not '$seconds'" >&2; exit 2 ;; esac
bash "$ROOT/scripts/setup.sh" fuzz
tree=$BUILD/linux-x64-fuzz
echo "fuzz: configure and build $tree (clang, libFuzzer, ASan + UBSan)"
cmake -S "$ROOT" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DARCUV_FUZZ=ON >"$tree.configure.log" 2>&1 || { cat "$tree.configure.log"; exit 1; }
cmake --build "$tree" --parallel
export ARCUV_LIBRARY=$tree/$(tree_fact "$tree" library)
# The exports, from the public header (the list the tests hold to arcuv.def).
mapfile -t exports < <(sed -n 's/^#define ARCUV_ORD_\([A-Z_]*\) .*/\1/p' "$ROOT/include/arcuv.h" | tr 'A-Z' 'a-z')
exports+=(cli)  # and the command line's argument parser and CSV reader
mkdir -p "$tree/work" "$tree/artifacts"
echo "fuzz: ${#exports[@]} exports for ${seconds}s each, in parallel; logs in $tree/work/*.log"
for e in "${exports[@]}"; do
  mkdir -p "$tree/work/$e"
  "$tree/tests/fuzz/fuzz_$e" -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
    -artifact_prefix="$tree/artifacts/$e-" "$tree/work/$e" "$ROOT/tests/fuzz/corpus/$e" \
    >"$tree/work/$e.log" 2>&1 &
done
status=0
wait || status=1
for e in "${exports[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$tree/work/$e.log" | tail -1)
  if grep -q -E 'ERROR|deadly signal|differs from the literal model' "$tree/work/$e.log"; then
    echo "  $e: FOUND A PROBLEM after ${runs:-?} runs; see $tree/work/$e.log and $tree/artifacts/"
    status=1
  else
    echo "  $e: ${runs:-?} runs, nothing found"
  fi
done
if [ "$update" = --update-corpus ]; then
  # Adds to the committed corpus only what brings new coverage; nothing there is removed,
  # so the named regression fixtures stay.
  for e in "${exports[@]}"; do
    before=$(ls "$ROOT/tests/fuzz/corpus/$e" | wc -l)
    "$tree/tests/fuzz/fuzz_$e" -merge=1 -max_len=1024 "$ROOT/tests/fuzz/corpus/$e" "$tree/work/$e" \
      >"$tree/work/$e.merge.log" 2>&1 || { echo "  corpus/$e: merge failed, see $tree/work/$e.merge.log"; status=1; continue; }
    echo "  corpus/$e: $before -> $(ls "$ROOT/tests/fuzz/corpus/$e" | wc -l) inputs"
  done
fi
exit $status

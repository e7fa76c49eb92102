#!/usr/bin/env bash
# The main job: install what is missing, build the four binaries, and run the demo host
# against each one.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/setup.sh"
mkdir -p "$BUILD"
build_all "${BINARIES[@]}"
for t in "${BINARIES[@]}"; do
  lib=$BUILD/$t/$(library_of "$t")
  echo
  echo "== $t: $lib"
  if is_windows "$t"; then
    wine_env "$t"
    wine "$BUILD/$t/arcuv_demo.exe" "$lib"
  else
    "$BUILD/$t/arcuv_demo" "$lib"
  fi
done

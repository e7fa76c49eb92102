#!/usr/bin/env bash
# The main job: install what is missing, build the five native binaries and the
# command-line host, smooth an example edge chain and lay another on an arc (printing the
# results and writing pictures), then show that each binary loads and answers (the
# Windows ones under Wine, the arm64 one under qemu-user).
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/setup.sh" run
mkdir -p "$BUILD"
build_all "${BINARIES[@]}"
cli=$BUILD/linux-x64/$(tree_fact "$BUILD/linux-x64" cli)
echo
echo "\$ arcuv smooth --weight 1 examples/edge_loop.csv --svg build/smooth.svg"
"$cli" smooth --weight 1 "$ROOT/examples/edge_loop.csv" --svg "$BUILD/smooth.svg"
echo
echo "\$ arcuv arc-layout examples/arc_points.csv --svg build/arc-layout.svg"
"$cli" arc-layout "$ROOT/examples/arc_points.csv" --svg "$BUILD/arc-layout.svg"
echo
echo "pictures: $BUILD/smooth.svg, $BUILD/arc-layout.svg"
echo
echo "each binary, through the command-line host of its own build:"
for t in "${BINARIES[@]}"; do
  lib=$BUILD/$t/$(library_of "$t")
  # Wine for the Windows binaries, qemu-user for arm64, as the tree's toolchain names it.
  read -r -a runner <<<"$(tree_fact "$BUILD/$t" runner)"
  [ "${runner[0]:-}" != wine ] || wine_prefix "$t"
  printf '  %-12s circle 0 1 1 2 2 1 -> ' "$t"
  ${runner[@]+"${runner[@]}"} "$BUILD/$t/$(tree_fact "$BUILD/$t" cli)" --lib "$lib" circle 0 1 1 2 2 1 | tail -1
done

#!/usr/bin/env bash
# screenshots.sh [GENERATION] [OUTDIR]: the Blender guide's screenshots of Blender's UV editor
# (docs/blender-*.png), taken by blender/screenshots.py in a window under Xvfb, in this
# machine's Blender (host, 3.4) by default: 4.3 and 5.2 read their window back black
# under Xvfb's software GL. Packs the add-on from build/linux-x64 and
# build/windows-x64 (built by scripts/test.sh linux-x64 windows-x64). Not part of the
# tests: look at each picture before committing it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
gen=${1:-${BLENDERS[0]}}
out=$(mkdir -p "${2:-$ROOT/docs}" && cd "${2:-$ROOT/docs}" && pwd)
read -r linux windows < <(tree_with_suite blender)
root=$(blender_root "$gen") || exit 2
mkdir -p "$BUILD"
work=$(mktemp -d -p "$BUILD" screenshots.XXXXXX)  # under the build folder: roots see it
trap 'rm -rf "$work"' EXIT
zip=$(addon_for "$gen" "$BUILD/$linux" "$BUILD/$windows" "$work")
mkdir -p "$work/home" "$work/scripts" "$work/pictures"
echo "taking the screenshots in $(blender_version "$root")"
status=0
in_blender "$root" env -u ARCUV_LIBRARY HOME="$work/home" BLENDER_USER_SCRIPTS="$work/scripts" \
  xvfb-run -a -s "-screen 0 1100x760x24" blender --factory-startup --enable-event-simulate \
  --python "$ROOT/blender/screenshots.py" \
  -- "$zip" "$work/pictures" >"$work/log" 2>&1 || status=$?
grep -E '^wrote|^error|Error|^Traceback|^  ' "$work/log" || true
# A picture that failed leaves the others unfinished: copy none of them.
[ "$status" -eq 0 ] || { echo "error: Blender exited with status $status; no screenshot copied (its output above)" >&2; exit 1; }
[ -n "$(ls "$work/pictures")" ] || { echo "error: no screenshot was written (Blender's output above)" >&2; exit 1; }
cp "$work/pictures"/*.png "$out/"
ls -l "$out"/blender-*.png

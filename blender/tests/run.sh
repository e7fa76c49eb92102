#!/usr/bin/env bash
# run.sh TREE WINDOWS_TREE: the Blender add-on as an artist meets it. Packs the add-on zip
# from the linux-x64 tree and the windows-x64 tree beside it, then installs it into a
# factory-settings Blender with an empty user scripts folder: the headless suite on real
# meshes, then undo, redo, the redo panel and repeat-last in a window under Xvfb.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
tree=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zip=$(bash "$ROOT/scripts/addon.sh" "$tree" "$2" "$work")
for t in test_addon test_undo; do
  export BLENDER_USER_SCRIPTS="$work/$t-scripts" HOME="$work/$t-home"
  mkdir -p "$BLENDER_USER_SCRIPTS" "$HOME"
  unset ARCUV_LIBRARY
  if [ $t = test_addon ]; then
    blender -b --factory-startup --python-exit-code 1 --python "$HERE/$t.py" -- "$zip" ${ARCUV_PICTURES:-}
  else
    xvfb-run -a -s "-screen 0 1280x800x24" \
      blender --factory-startup --python-exit-code 1 --python "$HERE/$t.py" -- "$zip"
  fi
done

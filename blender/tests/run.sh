#!/usr/bin/env bash
# run.sh TREE WINDOWS_TREE [GENERATION ...]: the Blender add-on as an artist meets it, on
# each named Blender generation (host: this machine's Blender; trixie, sid: Debian's, in
# roots made first if missing; default: all, one after another). Packs the add-on from the
# linux-x64 tree and the windows-x64 tree beside it, the legacy zip or the extension as the
# generation takes it, then installs it into a factory-settings Blender with an empty user folder:
# the headless suite on real meshes, then undo, redo, the redo panel and repeat-last in a
# window under Xvfb.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
tree=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
shift 2
generations=("$@")
[ ${#generations[@]} -gt 0 ] || generations=("${BLENDERS[@]}")
mkdir -p "$BUILD"
work=$(mktemp -d -p "$BUILD" blender-tests.XXXXXX)  # under the build folder: roots see it
trap 'rm -rf "$work"' EXIT
failed=()
for gen in "${generations[@]}"; do
  package=$(blender_field "$gen" package)
  root=$(blender_root "$gen")
  echo "== $gen: $(blender_version "$root"), the add-on as $package"
  mkdir -p "$work/$gen"
  zip=$(addon_for "$gen" "$tree" "$windows" "$work/$gen")
  for t in test_addon test_undo; do
    home=$work/$gen/$t-home scripts=$work/$gen/$t-scripts
    mkdir -p "$home" "$scripts"
    env=(env -u ARCUV_LIBRARY HOME="$home" BLENDER_USER_SCRIPTS="$scripts")
    if [ $t = test_addon ]; then
      in_blender "$root" "${env[@]}" blender -b --factory-startup --python-exit-code 1 \
        --python "$HERE/$t.py" -- "$zip" ${ARCUV_PICTURES:+"$ARCUV_PICTURES"} || failed+=("$gen:$t")
    else
      in_blender "$root" "${env[@]}" xvfb-run -a -s "-screen 0 1280x800x24" \
        blender --factory-startup --enable-event-simulate --python-exit-code 1 --python "$HERE/$t.py" -- "$zip" || failed+=("$gen:$t")
    fi
  done
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "the add-on's suites passed on: ${generations[*]}"

#!/usr/bin/env bash
# emulated.sh TREE LINUX_TREE: the legacy add-on zip as package.sh packs it, carrying
# TREE's library (linux-arm64) beside the x86-64 and Windows ones, installed into that
# machine's Debian Blender (bookworm's, from the root of emulated_root in
# scripts/common.sh) with factory settings and an empty user folder, run under the tree's
# emulator (qemu-user): the headless suite on real meshes, the add-on picking the library
# of the machine it runs on; then undo, redo, the redo panel and repeat-last in a window,
# that Blender drawing on this machine's Xvfb (the X protocol does not care which machine
# its client is).
# Skipped (exit status 77) without root, which the root needs, or without the Windows
# tree the zip also carries.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
tree=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
# The zip's Windows tree is the one beside the tree whose blender suite packs it.
read -r _ windows_name < <(tree_with_suite blender)
windows=$BUILD/$windows_name
if ! tree_built "$windows_name"; then
  echo "skipped: the legacy zip carries the $windows_name DLL too, and build/$windows_name is not built" \
       "(scripts/test.sh linux-x64 $windows_name linux-arm64 runs it)"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: this machine's Blender comes from a Debian root, and making one needs root (mmdebstrap)"
  exit 77
fi
platform=$(tree_fact "$tree" wheel)
read -r -a runner <<<"$(tree_fact "$tree" runner)"
dir=$(emulated_root "$platform") || exit 1
work=$(mktemp -d -p "$BUILD" blender-emulated.XXXXXX)
trap 'rm -rf "$work"' EXIT
zip=$(bash "$ROOT/scripts/addon.sh" --arm64 "$tree" "$linux" "$windows" "$work")
blender=("${runner[0]}" -L "$dir" "$dir/usr/bin/blender")
echo "$("${blender[@]}" --version 2>/dev/null | head -1) ($platform, under ${runner[0]}), the add-on as the legacy zip"
failed=()
for t in test_addon test_undo; do
  home=$work/$t-home scripts=$work/$t-scripts
  mkdir -p "$home" "$scripts"
  # The window suite's Blender with no window, for its cases' headless results, runs
  # under the same emulator (its words one a line).
  env=(env -u ARCUV_LIBRARY ARCUV_ADDON_ARM64=1 HOME="$home" BLENDER_USER_SCRIPTS="$scripts"
       ARCUV_BLENDER_RUNNER="$(printf '%s\n' "${runner[0]}" -L "$dir")")
  if [ $t = test_addon ]; then
    "${env[@]}" "${blender[@]}" -b --factory-startup --python-exit-code 1 --python "$HERE/$t.py" -- "$zip" \
      || failed+=("$t")
  else
    "${env[@]}" xvfb-run -a -s "-screen 0 1280x800x24" \
      "${blender[@]}" --factory-startup --enable-event-simulate --python-exit-code 1 --python "$HERE/$t.py" -- "$zip" \
      || failed+=("$t")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED in $platform's Blender: ${failed[*]}" >&2
  exit 1
fi

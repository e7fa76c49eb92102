#!/usr/bin/env bash
# wheel_contents.sh TREE: builds the wheel for a tree's binary (the Windows ones, which
# no Python here can install) and checks its tags and contents.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wheel=$(bash "$ROOT/scripts/wheel.sh" "$1" "$work")
platform=$(tree_fact "$1" wheel)
files=$(package_files "$platform")
"$(python_with)" "$HERE/check_wheel.py" "$wheel" "$platform" "${files%% *}"

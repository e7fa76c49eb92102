#!/usr/bin/env bash
# wheel_contents.sh TREE PLATFORM LIBRARY: builds the wheel for a tree's binary (the
# Windows ones, which no Python here can install) and checks its tags and contents.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wheel=$(bash "$HERE/../../scripts/wheel.sh" "$1" "$work")
python3 "$HERE/check_wheel.py" "$wheel" "$2" "$3"

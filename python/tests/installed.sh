#!/usr/bin/env bash
# installed.sh TREE: the Python package as a user meets it. Builds the wheel for the
# tree's binary, installs it into a fresh virtual environment with pip from the file
# alone, and runs the binding's tests there (NumPy required), from another folder and
# with no ARCUV_LIBRARY; then mypy --strict on the installed package and a typed caller.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
tree=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
py=$(python_with numpy venv ensurepip mypy) || exit 2

wheel=$(ARCUV_PYTHON=$py bash "$ROOT/scripts/wheel.sh" "$tree" "$work/dist")
"$py" "$HERE/check_wheel.py" "$wheel" "$(tree_fact "$tree" wheel)" "$(tree_fact "$tree" library)"
# The system site gives the venv Debian's NumPy; arcuv itself comes only from the wheel.
"$py" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --disable-pip-version-check "$wheel"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
env -u ARCUV_LIBRARY -u PYTHONPATH ARCUV_INSTALLED=1 ARCUV_REQUIRE_NUMPY=1 \
  ARCUV_DEF="$ROOT/src/exports/arcuv.def" ARCUV_HEADER="$ROOT/include/arcuv.h" \
  ARCUV_BATCH_HEADER="$ROOT/python/batch/arcuv_batch.h" ARCUV_ARC_LAYOUT_HEADER="$ROOT/include/arcuv_arc_layout.hpp" \
  ARCUV_ARC_CASES="$ROOT/tests/arc_layout_cases.txt" \
  "$work/venv/bin/python" "$HERE/test_arcuv.py" 2>&1 | tee "$work/unittest.log"
"$py" -m mypy --strict --no-error-summary --python-executable "$work/venv/bin/python" \
  --cache-dir "$work/mypy-cache" -p arcuv
"$py" -m mypy --strict --python-executable "$work/venv/bin/python" --cache-dir "$work/mypy-cache" \
  "$HERE/typed_caller.py"

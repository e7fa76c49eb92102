#!/usr/bin/env bash
# installed.sh TREE: the Python package as a user meets it. Builds the wheel for the
# tree's binary and puts it in a folder with copies tagged for the other platforms
# (python/tests/decoys.py), then installs arcuv into a fresh virtual environment with
# `pip install --no-index --find-links FOLDER arcuv`, no file named: pip must pick this
# machine's wheel by its tags (python/tests/picked.py). Runs the binding's tests there (NumPy required), from another folder and
# with no ARCUV_LIBRARY, failing on any test skipped; then, on this machine's tree, the
# tests again without their inputs, which must fail naming each; then mypy --strict on the
# installed package and a typed caller.
#
# A tree whose programs run under an emulator (linux-arm64, under qemu-user) is tested in
# a Python of its own machine: Debian's, from a Debian root of that architecture made
# with mmdebstrap (root only; without root the suite is skipped, exit status 77), run
# through the emulator. mypy, which reads the package's source alone, runs on the host's
# tree only.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
tree=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -r -a runner <<<"$(tree_fact "$tree" runner)"
platform=$(tree_fact "$tree" wheel)
files=$(package_files "$platform")
read -r pkg_lib _ <<<"$files"
# decoys WHEEL: copies of WHEEL beside it, tagged for every platform but this one's
# (the other machines' manylinux tags, this machine's plain linux_ tag, which pip ranks
# below manylinux, and the Windows ones).
decoys() {
  local machine tag mine=${platform#linux_}
  local others=("linux_$mine" win_amd64 win32)
  while read -r machine tag; do
    [ "$machine" = "$mine" ] || others+=("$tag")
  done < <("$py" "$ROOT/scripts/manylinux.py" tags)
  "$py" "$HERE/decoys.py" "$1" "$(dirname "$1")" "${others[@]}"
}
# unittest_ran LOG: the binding's tests passed, none skipped (a skip is a check gone off:
# every input and tool it needs is set here, NumPy too).
unittest_ran() {
  local last
  last=$(tail -n 1 "$1")
  [ "$last" = OK ] || {
    grep -E ' \.\.\. skipped' "$1" >&2 || true
    echo "error: the binding's tests ended '$last', not OK: every test must run here (skipped above)" >&2
    exit 1
  }
}
# without_inputs PYTHON...: every input of the cross-host checks taken away at once (those
# set above, and ARCUV_CLI and ARCUV_EXAMPLES): the run must fail, each variable named as
# missing, so that none can be dropped or renamed here or in tests/CMakeLists.txt with
# its checks going quietly off.
without_inputs() {
  local a names=(ARCUV_CLI ARCUV_EXAMPLES) unset=() name
  for a in "${tests[@]}"; do
    [[ $a == ARCUV_*=* && $a != ARCUV_REQUIRE_NUMPY=* ]] && names+=("${a%%=*}")
  done
  for name in "${names[@]}"; do unset+=(-u "$name"); done
  if env "${unset[@]}" -u ARCUV_LIBRARY -u PYTHONPATH ARCUV_REQUIRE_NUMPY=1 "$@" "$HERE/test_arcuv.py" \
       >"$work/without.log" 2>&1; then
    echo "error: the binding's tests passed with none of their inputs set (${names[*]})" >&2
    exit 1
  fi
  for name in "${names[@]}"; do
    grep -qE "^(AssertionError: )?$name is not set: " "$work/without.log" \
      || { echo "error: without $name the binding's tests do not fail naming it (need() in test_arcuv.py):" >&2
           tail -n 20 "$work/without.log" >&2; exit 1; }
  done
  echo "without its inputs the binding's tests fail, naming each of the ${#names[@]}: ${names[*]}"
}
# --ignore-installed: the venv sees the system site (for NumPy), and an arcuv installed
# there would otherwise count as satisfied and leave the wheel uninstalled.
pip_options=(--quiet --ignore-installed --no-index --disable-pip-version-check --find-links "$work/dist" arcuv)
tests=(env -u ARCUV_LIBRARY -u PYTHONPATH ARCUV_INSTALLED=1 ARCUV_REQUIRE_NUMPY=1
       ARCUV_DEF="$ROOT/src/exports/arcuv.def" ARCUV_HEADER="$ROOT/include/arcuv.h"
       ARCUV_BATCH_HEADER="$ROOT/python/batch/arcuv_batch.h" ARCUV_ARC_LAYOUT_HEADER="$ROOT/include/arcuv_arc_layout.hpp"
       ARCUV_ARC_CASES="$ROOT/tests/arc_layout_cases.txt"
       ARCUV_CIRCLE_LAYOUT_HEADER="$ROOT/include/arcuv_circle_layout.hpp"
       ARCUV_CIRCLE_CASES="$ROOT/tests/circle_layout_cases.txt" ARCUV_CIRCLE_HEADER_BITS="$work/circle_cases_header.txt"
       ARCUV_GRID_LAYOUT_HEADER="$ROOT/include/arcuv_grid_layout.hpp" ARCUV_GRID_CASES="$ROOT/tests/grid_layout_cases.txt"
       ARCUV_FOLLOW_HEADER="$ROOT/include/arcuv_follow.hpp" ARCUV_FOLLOW_CASES="$ROOT/tests/follow_cases.txt")
# The circle layout's shared cases through the C++ header on this tree's binary (the test
# harness's circle_cases suite, run as the tree runs its programs): its bits are what both
# of the binding's paths must give.
ARCUV_CIRCLE_CASES="$ROOT/tests/circle_layout_cases.txt" ARCUV_CIRCLE_CASES_OUT="$work/circle_cases_header.txt" \
  "${runner[@]}" "$tree/tests/arcuv_tests" "$tree/$(tree_fact "$tree" library)" "$ROOT/src/exports/arcuv.def" \
  circle_cases >/dev/null \
  || { echo "error: the circle_cases suite failed on $tree (run ctest --test-dir $tree -R circle_cases)" >&2; exit 1; }

if [ ${#runner[@]} -eq 0 ]; then
  py=$(python_with numpy venv ensurepip mypy wheel) || exit 2
  wheel=$(ARCUV_PYTHON=$py bash "$ROOT/scripts/wheel.sh" "$tree" "$work/dist")
  "$py" "$HERE/check_wheel.py" "$wheel" "$platform" "$pkg_lib"
  # The system site gives the venv Debian's NumPy; arcuv itself comes only from the wheel.
  decoys "$wheel"
  "$py" -m venv --system-site-packages "$work/venv"
  "$work/venv/bin/python" -m pip install "${pip_options[@]}"
  (cd / && "$work/venv/bin/python" -I "$HERE/picked.py" "$wheel")
  mkdir "$work/elsewhere"
  cd "$work/elsewhere"
  "${tests[@]}" "$work/venv/bin/python" "$HERE/test_arcuv.py" 2>&1 | tee "$work/unittest.log"
  unittest_ran "$work/unittest.log"
  without_inputs "$work/venv/bin/python"
  "$py" -m mypy --strict --no-error-summary --python-executable "$work/venv/bin/python" \
    --cache-dir "$work/mypy-cache" -p arcuv
  "$py" -m mypy --strict --python-executable "$work/venv/bin/python" --cache-dir "$work/mypy-cache" \
    "$HERE/typed_caller.py"
  exit 0
fi

# The emulated machine's Python, from its Debian root (emulated_root in scripts/common.sh).
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the $platform Python comes from a Debian root, and making one needs root (mmdebstrap)"
  exit 77
fi
py=$(python_with build setuptools wheel) || exit 2
wheel=$(ARCUV_PYTHON=$py bash "$ROOT/scripts/wheel.sh" "$tree" "$work/dist")
"$py" "$HERE/check_wheel.py" "$wheel" "$platform" "$pkg_lib"
dir=$(emulated_root "$platform") || exit 1
# qemu-user finds the root's files first under -L (its loader, its libraries, its
# /usr/lib/python3), so its python3 runs as on that machine's Debian.
emu=("${runner[0]}" -L "$dir")
python=("${emu[@]}" "$dir/usr/bin/python3")
"${python[@]}" -c 'import platform, struct, sys
print("Python %s on %s, %d-bit" % (platform.python_version(), platform.machine(), struct.calcsize("P") * 8))'
# ensurepip would start a second Python as a new process, which only a binfmt handler
# could run; the venv takes Debian's pip (python3-pip) and NumPy from the system site.
decoys "$wheel"
"${python[@]}" -m venv --without-pip --system-site-packages "$work/venv"
"${emu[@]}" "$work/venv/bin/python" -m pip install --isolated "${pip_options[@]}"
(cd / && "${emu[@]}" "$work/venv/bin/python" -I "$HERE/picked.py" "$wheel")
mkdir "$work/elsewhere"
cd "$work/elsewhere"
# The command-line host the arc layout is held to is the tree's own, run the same way.
"${tests[@]}" ARCUV_CLI="$tree/$(tree_fact "$tree" cli)" ARCUV_RUNNER="${runner[*]}" \
  ARCUV_EXAMPLES="$ROOT/examples" "${emu[@]}" "$work/venv/bin/python" "$HERE/test_arcuv.py" 2>&1 \
  | tee "$work/unittest.log"
unittest_ran "$work/unittest.log"

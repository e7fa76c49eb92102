#!/usr/bin/env bash
# wheel.sh [--version V] TREE OUTDIR: the Python wheel for the binary of one build tree
# (as version V instead of the project's: the Blender extension's update test).
# Stages python/ with the tree's library and the project's version, then builds a
# py3-none-<platform> wheel with Debian's build, setuptools and wheel (no index needed).
# The Windows wheels are tagged win_amd64 and win32. A Linux wheel is tagged with the
# manylinux tags its libraries fit, as the policy check (scripts/manylinux.py) decides
# from the ELF files: manylinux_2_17_<machine>.manylinux2014_<machine>; libraries that
# need more are refused, naming the library, the symbol and the version. The written
# wheel is checked again (its libraries against the tags it claims) and by twine check.
# The same tree gives the same bytes: bdist_wheel dates the entries by SOURCE_DATE_EPOCH
# (the release's) and the staged files take one umask's modes. Prints the wheel's path.
set -euo pipefail
source "$(dirname "$0")/common.sh"
version=""
if [ "${1:-}" = --version ]; then version=$2; shift 2; fi
[ $# -eq 2 ] || { echo "usage: $0 [--version V] TREE OUTDIR" >&2; exit 2; }
tree=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
reproducible
[ -n "$version" ] || version=$(tree_fact "$tree" version) || exit 2
lib=$(tree_fact "$tree" library)
batch=$(tree_fact "$tree" batch)
platform=$(tree_fact "$tree" wheel)
[ -n "$platform" ] || { echo "error: no wheel is made for $tree's binary ($lib)" >&2; exit 2; }
[ -e "$tree/$lib" ] || { echo "error: $tree/$lib is missing; build the tree first" >&2; exit 2; }
py=$(python_with build setuptools wheel) || exit 2
command -v twine >/dev/null || { echo "error: twine is missing (it checks the wheel's metadata); run scripts/setup.sh package" >&2; exit 2; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$ROOT/python/pyproject.toml" "$ROOT/python/setup.py" "$ROOT/python/README.md" "$ROOT/LICENSE" "$stage/"
mkdir "$stage/arcuv"
# The package's modules and its typing marker; _version.py is written below.
cp "$ROOT"/python/arcuv/*.py "$ROOT/python/arcuv/py.typed" "$stage/arcuv/"
[ -e "$tree/$batch" ] || { echo "error: $tree/$batch is missing; build the tree's arcuv_batch target" >&2; exit 2; }
# The library and the whole-chain helper the binding loads beside it, under the names
# the binding looks for on this platform's machines (libarcuv64-arm64.so on arm64, ...).
files=$(package_files "$platform") || exit 2
read -r pkg_lib pkg_batch <<<"$files"
cp -L "$tree/$lib" "$stage/arcuv/$pkg_lib"
cp -L "$tree/$batch" "$stage/arcuv/$pkg_batch"
stamp_version "$stage/arcuv/_version.py" "$version"
tag=$platform
if [[ $platform == linux_* ]]; then
  tag=$("$py" "$ROOT/scripts/manylinux.py" tag "${platform#linux_}" "$stage/arcuv/$pkg_lib" "$stage/arcuv/$pkg_batch" \
    2>"$stage/policy.log") \
    || { cat "$stage/policy.log" >&2; echo "error: no wheel for $tree: its libraries need more than the manylinux policy allows (above); link what they need statically" >&2; exit 1; }
fi
mkdir "$stage/dist"
(cd "$stage" && ARCUV_WHEEL_PLATFORM=$tag "$py" -m build --wheel --no-isolation --outdir "$stage/dist" >"$stage/build.log" 2>&1) \
  || { cat "$stage/build.log" >&2; echo "error: building the $tag wheel failed (log above)" >&2; exit 1; }
wheel=$stage/dist/arcuv-$version-py3-none-$tag.whl
[ -f "$wheel" ] || { ls "$stage/dist" >&2; echo "error: the build wrote no $(basename "$wheel") (above: what it wrote)" >&2; exit 1; }
if [[ $platform == linux_* ]]; then
  "$py" "$ROOT/scripts/manylinux.py" wheel "$wheel" >"$stage/policy.log" 2>&1 \
    || { cat "$stage/policy.log" >&2; echo "error: the written wheel does not fit its tags (above)" >&2; exit 1; }
fi
twine check --strict "$wheel" >"$stage/twine.log" 2>&1 \
  || { cat "$stage/twine.log" >&2; echo "error: twine check refused $(basename "$wheel") (above)" >&2; exit 1; }
mv -f "$wheel" "$out/"
echo "$out/$(basename "$wheel")"

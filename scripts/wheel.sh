#!/usr/bin/env bash
# wheel.sh TREE OUTDIR: the Python wheel for the binary of one build tree.
# Stages python/ with the tree's library and the project's version, then builds a
# py3-none-<platform> wheel with Debian's build, setuptools and wheel (no index needed).
set -euo pipefail
source "$(dirname "$0")/common.sh"
tree=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
[ -n "$version" ] || { echo "error: $tree/CMakeCache.txt names no project version; configure the tree first" >&2; exit 2; }
lib=""
for name in libarcuv64.so arcuv64.dll arcuv32.dll; do
  [ -e "$tree/$name" ] && lib=$name
done
case $lib in
  libarcuv64.so) platform=linux_x86_64 ;;
  arcuv64.dll) platform=win_amd64 ;;
  arcuv32.dll) platform=win32 ;;
  *) echo "error: $tree holds no libarcuv64.so, arcuv64.dll or arcuv32.dll; build it first (wheels are made for those three)" >&2; exit 2 ;;
esac
py=$(python_with build setuptools wheel) || exit 2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$ROOT/python/pyproject.toml" "$ROOT/python/setup.py" "$ROOT/python/README.md" "$ROOT/LICENSE" "$stage/"
mkdir "$stage/arcuv"
# The package's modules and its typing marker; _version.py is written below.
cp "$ROOT"/python/arcuv/*.py "$ROOT/python/arcuv/py.typed" "$stage/arcuv/"
cp -L "$tree/$lib" "$stage/arcuv/$lib"
# The whole-chain helper the binding loads beside the library (libarcuvbatch64.so, ...).
batch=${lib/arcuv/arcuvbatch}
[ -e "$tree/$batch" ] || { echo "error: $tree/$batch is missing; build the tree's arcuv_batch target" >&2; exit 2; }
cp -L "$tree/$batch" "$stage/arcuv/$batch"
echo "__version__ = \"$version\"" > "$stage/arcuv/_version.py"
(cd "$stage" && ARCUV_WHEEL_PLATFORM=$platform "$py" -m build --wheel --no-isolation --outdir "$out" >"$stage/build.log" 2>&1) \
  || { cat "$stage/build.log" >&2; echo "error: building the $platform wheel failed (log above)" >&2; exit 1; }
echo "$out/arcuv-$version-py3-none-$platform.whl"

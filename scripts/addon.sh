#!/usr/bin/env bash
# addon.sh LINUX_TREE WINDOWS_TREE OUTDIR: the Blender add-on zip, arcuv_uv-<version>.zip,
# as Blender's Preferences > Add-ons > Install takes it: the add-on folder with the Python
# binding inside it as a subpackage and the 64-bit libraries for Linux and Windows, each
# with the binding's whole-chain helper.
set -euo pipefail
source "$(dirname "$0")/common.sh"
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
[ -n "$version" ] || { echo "error: $linux/CMakeCache.txt names no project version; configure the tree first" >&2; exit 2; }
natives=("$linux/libarcuv64.so" "$linux/libarcuvbatch64.so" "$windows/arcuv64.dll" "$windows/arcuvbatch64.dll")
for lib in "${natives[@]}"; do
  [ -e "$lib" ] || { echo "error: $lib is missing; build the linux-x64 and windows-x64 trees first" >&2; exit 2; }
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/arcuv_uv/arcuv"
cp "$ROOT"/blender/arcuv_uv/*.py "$stage/arcuv_uv/"
cp "$ROOT"/python/arcuv/*.py "$stage/arcuv_uv/arcuv/"  # the binding's modules
echo "__version__ = \"$version\"" > "$stage/arcuv_uv/arcuv/_version.py"
cp -L "${natives[@]}" "$stage/arcuv_uv/arcuv/"  # the libraries and their whole-chain helpers
cp "$ROOT/LICENSE" "$stage/arcuv_uv/"
# bl_info is read without running the module, so the version is written into it.
tuple="(${version//./, })"
sed -i "s/\"version\": (0, 0, 0),.*/\"version\": $tuple,/" "$stage/arcuv_uv/__init__.py"
grep -q "\"version\": $tuple," "$stage/arcuv_uv/__init__.py" \
  || { echo "error: no version placeholder in blender/arcuv_uv/__init__.py's bl_info" >&2; exit 1; }
rm -f "$out/arcuv_uv-$version.zip"
py=$(python_with) || exit 2
(cd "$stage" && "$py" -c 'import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for d, _, files in sorted(os.walk("arcuv_uv")):
        for f in sorted(files):
            z.write(os.path.join(d, f))' "$out/arcuv_uv-$version.zip")
echo "$out/arcuv_uv-$version.zip"

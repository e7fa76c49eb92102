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
version=$(tree_fact "$linux" version) || exit 2
natives=()
for tree in "$linux" "$windows"; do
  for kind in library batch; do
    lib=$tree/$(tree_fact "$tree" $kind) || exit 2
    [ -f "$lib" ] || { echo "error: $lib is missing; build the tree $tree first" >&2; exit 2; }
    natives+=("$lib")
  done
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/arcuv_uv/arcuv"
cp "$ROOT"/blender/arcuv_uv/*.py "$stage/arcuv_uv/"
cp "$ROOT"/python/arcuv/*.py "$stage/arcuv_uv/arcuv/"  # the binding's modules
stamp_version "$stage/arcuv_uv/arcuv/_version.py" "$version"
cp -L "${natives[@]}" "$stage/arcuv_uv/arcuv/"  # the libraries and their whole-chain helpers
cp "$ROOT/LICENSE" "$stage/arcuv_uv/"
stamp_version "$stage/arcuv_uv/__init__.py" "$version"
rm -f "$out/arcuv_uv-$version.zip"
py=$(python_with) || exit 2
(cd "$stage" && "$py" -c 'import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for d, _, files in sorted(os.walk("arcuv_uv")):
        for f in sorted(files):
            z.write(os.path.join(d, f))' "$out/arcuv_uv-$version.zip")
echo "$out/arcuv_uv-$version.zip"

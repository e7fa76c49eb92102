#!/usr/bin/env bash
# npm.sh WASM_TREE OUTDIR: the npm package arcuv-<version>.tgz, from web/ and the wasm
# tree's arcuv.wasm and layout module arcuvbatch.wasm, with the project's version written
# into package.json (npm pack writes the same bytes for the same files: fixed dates,
# modes and order). Prints the
# tarball's path.
set -euo pipefail
source "$(dirname "$0")/common.sh"
tree=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
reproducible
version=$(tree_fact "$tree" version)
wasm=$tree/$(tree_fact "$tree" library)
batch=$tree/$(tree_fact "$tree" batch)
for f in "$wasm" "$batch"; do
  [ -e "$f" ] || { echo "error: $f is missing; build the wasm tree first (scripts/test.sh wasm)" >&2; exit 2; }
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$ROOT/web/index.js" "$ROOT/web/index.d.ts" "$ROOT/web/README.md" "$ROOT/web/playground" "$ROOT/LICENSE" "$stage/"
mkdir -p "$stage/playground/examples"
cp "$ROOT"/examples/*.csv "$ROOT"/examples/*.obj "$stage/playground/examples/"
cp "$wasm" "$batch" "$stage/"
# modules to load, not programs (the linker marks them executable)
chmod 644 "$stage/${wasm##*/}" "$stage/${batch##*/}"
cp "$ROOT/web/package.json" "$stage/package.json"
stamp_version "$stage/package.json" "$version"
(cd "$stage" && npm pack --silent --pack-destination "$out" >/dev/null)
echo "$out/arcuv-$version.tgz"

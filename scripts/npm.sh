#!/usr/bin/env bash
# npm.sh OUTDIR: the npm package arcuv-<version>.tgz, from web/ and build/wasm/arcuv.wasm,
# with the project's version written into package.json. Prints the tarball's path.
set -euo pipefail
source "$(dirname "$0")/common.sh"
mkdir -p "$1"
out=$(cd "$1" && pwd)
[ -e "$BUILD/wasm/arcuv.wasm" ] || { echo "error: $BUILD/wasm/arcuv.wasm is missing; run scripts/wasm.sh first" >&2; exit 2; }
version=$(sed -n 's/^project(arcuv VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$ROOT/web/index.js" "$ROOT/web/index.d.ts" "$ROOT/web/README.md" "$ROOT/web/playground" "$ROOT/LICENSE" "$stage/"
mkdir -p "$stage/playground/examples"
cp "$ROOT"/examples/*.csv "$stage/playground/examples/"
cp "$BUILD/wasm/arcuv.wasm" "$stage/"
sed "s/\"version\": \"[^\"]*\"/\"version\": \"$version\"/" "$ROOT/web/package.json" > "$stage/package.json"
grep -q "\"version\": \"$version\"" "$stage/package.json" || { echo "error: no version field in web/package.json" >&2; exit 1; }
(cd "$stage" && npm pack --silent --pack-destination "$out" >/dev/null)
echo "$out/arcuv-$version.tgz"

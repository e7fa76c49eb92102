#!/usr/bin/env bash
# run.sh TREE: the web build as its users meet it. Builds arcuv.wasm and runs the library
# suites on it in Node (the test harness as its host, against the model); packs the npm
# tarball, installs it into a scratch project, runs the package tests there from Node and
# the playground in Debian's Chromium, headless. TREE (linux-x64) provides the native
# command line the results are held to.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
tree=$(cd "$1" && pwd)
BUILD=${ARCUV_BUILD_DIR:-$ROOT/build}
bash "$ROOT/scripts/wasm.sh"
node "$BUILD/wasm/arcuv_tests.js" "$BUILD/wasm/arcuv.wasm" "$ROOT/src/exports/arcuv.def"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tgz=$(bash "$ROOT/scripts/npm.sh" "$work/dist")
mkdir "$work/project"
cd "$work/project"
echo '{ "name": "scratch", "private": true, "type": "module" }' > package.json
# The tarball installs offline (it has no dependencies); the browser driver comes from
# the npm registry and drives Debian's Chromium (it downloads no browser of its own).
npm install --silent --no-audit --no-fund --offline "$tgz"
npm install --silent --no-audit --no-fund playwright-core@1.66.1
cp "$HERE"/*.test.mjs .
ARCUV_CLI="$tree/arcuv" ARCUV_EXAMPLES="$ROOT/examples" ARCUV_WORK="$work" \
  ARCUV_SCREENSHOTS="${ARCUV_SCREENSHOTS:-$BUILD/wasm/screenshots}" node --test package.test.mjs browser.test.mjs

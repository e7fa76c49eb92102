#!/usr/bin/env bash
# run.sh WASM_TREE NATIVE_TREE: the web build as its users meet it. Packs the npm tarball
# from the wasm tree's arcuv.wasm, installs it into a scratch project, runs the package
# tests there from Node and the playground in Debian's Chromium, headless, and checks its
# declarations with tsc --strict. NATIVE_TREE (linux-x64) provides the native command
# line the results are held to. (The library suites on arcuv.wasm are the wasm tree's
# other tests.)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
wasm=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
cli=$native/$(tree_fact "$native" cli)
[ -x "$cli" ] || { echo "error: $cli is missing; build the native tree $native first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The arc layout's shared cases through the C++ header on this same arcuv.wasm (the
# harness's arc_cases suite), its bits kept for the package test to hold the
# JavaScript layout to.
cases="$ROOT/tests/arc_layout_cases.txt"
ARCUV_ARC_CASES="$cases" ARCUV_ARC_CASES_OUT="$work/arc_cases_header.txt" \
  node "$wasm/tests/arcuv_tests.js" "$wasm/$(tree_fact "$wasm" library)" "$ROOT/src/exports/arcuv.def" arc_cases >/dev/null \
  || { echo "error: the arc_cases suite failed on $wasm (run ctest --test-dir $wasm -R arc_cases)" >&2; exit 1; }
# The circle layout's shared cases, likewise (the harness's circle_cases suite).
circles="$ROOT/tests/circle_layout_cases.txt"
ARCUV_CIRCLE_CASES="$circles" ARCUV_CIRCLE_CASES_OUT="$work/circle_cases_header.txt" \
  node "$wasm/tests/arcuv_tests.js" "$wasm/$(tree_fact "$wasm" library)" "$ROOT/src/exports/arcuv.def" circle_cases >/dev/null \
  || { echo "error: the circle_cases suite failed on $wasm (run ctest --test-dir $wasm -R circle_cases)" >&2; exit 1; }
tgz=$(bash "$ROOT/scripts/npm.sh" "$wasm" "$work/dist")
# As the registry takes it: npm's own dry run of a publish warns about nothing in the
# package; the one warning allowed is that no one is logged in. The registry named is on
# 127.0.0.1 and never reached (--offline); no user's npm settings are read.
touch "$work/npmrc"
npm publish --dry-run --offline --userconfig "$work/npmrc" --registry http://127.0.0.1:9/ "$tgz" \
  >"$work/publish.log" 2>&1 || { cat "$work/publish.log" >&2; echo "error: npm publish --dry-run failed (above)" >&2; exit 1; }
warnings=$(grep -i 'warn' "$work/publish.log" | grep -v 'requires you to be logged in' || true)
[ -z "$warnings" ] || { echo "error: npm publish --dry-run warns about the package: $warnings" >&2; exit 1; }
# The tarball holds what the package needs and nothing else: the module, its types, the
# library and its layout module, the playground with the examples it offers, the
# manifest, README and licence.
want=$(cd "$ROOT" && { printf '%s\n' LICENSE README.md arcuv.wasm arcuvbatch.wasm index.d.ts index.js package.json
  for f in web/playground/*; do echo "playground/${f##*/}"; done
  for f in examples/*.csv examples/*.obj; do echo "playground/examples/${f##*/}"; done; } | sort)
got=$(tar tzf "$tgz" | sed 's|^package/||' | sort)
[ "$got" = "$want" ] || { diff <(echo "$want") <(echo "$got") >&2 || true
  echo "error: the npm tarball's files differ from what the package needs (above: - wanted, + packed)" >&2; exit 1; }
echo "npm tarball: $(echo "$got" | wc -l) files, npm publish --dry-run warns about nothing in it"
mkdir "$work/project"
cd "$work/project"
echo '{ "name": "scratch", "private": true, "type": "module" }' > package.json
# The tarball installs offline (it has no dependencies); the browser driver comes from
# the npm registry and drives Debian's Chromium (it downloads no browser of its own).
npm install --silent --no-audit --no-fund --offline "$tgz"
npm install --silent --no-audit --no-fund playwright-core@1.66.1
cp "$HERE"/*.test.mjs .
# The declarations as a TypeScript user meets them: Debian's tsc, --strict, on a small typed
# caller against the installed package; it must compile, and each misuse it marks must be
# refused.
command -v tsc >/dev/null || { echo "error: no tsc for the declarations' check (scripts/setup.sh web installs node-typescript)" >&2; exit 1; }
cp "$HERE/typed_caller.ts" .
tsc --strict --noEmit --module node16 --moduleResolution node16 --target es2022 --lib es2022,dom typed_caller.ts \
  || { echo "error: tsc --strict does not accept web/tests/typed_caller.ts against the package's index.d.ts (above)" >&2; exit 1; }
echo "index.d.ts: tsc --strict accepts web/tests/typed_caller.ts and refuses each misuse it marks"
# The C library's strtof, through Python's ctypes, for the number reading to be held to.
strtof_python=$(python_with ctypes) || { echo "error: no Python with ctypes for the strtof helper (scripts/setup.sh installs one)" >&2; exit 1; }
# The inputs of the package tests' checks held to the headers, the shared cases and the
# command line (INPUTS in package.test.mjs says what each is).
inputs=(ARCUV_CLI="$cli" ARCUV_EXAMPLES="$ROOT/examples" ARCUV_WORK="$work"
        ARCUV_ARC_CASES="$cases" ARCUV_ARC_HEADER_BITS="$work/arc_cases_header.txt"
        ARCUV_CIRCLE_CASES="$circles" ARCUV_CIRCLE_HEADER_BITS="$work/circle_cases_header.txt"
        ARCUV_CIRCLE_LAYOUT_HEADER="$ROOT/include/arcuv_circle_layout.hpp"
        ARCUV_GRID_CASES="$ROOT/tests/grid_layout_cases.txt" ARCUV_GRID_LAYOUT_HEADER="$ROOT/include/arcuv_grid_layout.hpp"
        ARCUV_FOLLOW_CASES="$ROOT/tests/follow_cases.txt" ARCUV_FOLLOW_HEADER="$ROOT/include/arcuv_follow.hpp"
        ARCUV_DEF="$ROOT/src/exports/arcuv.def" ARCUV_HEADER="$ROOT/include/arcuv.h"
        ARCUV_BATCH_HEADER="$ROOT/python/batch/arcuv_batch.h"
        ARCUV_STRTOF="$HERE/strtof.py" ARCUV_STRTOF_PYTHON="$strtof_python")
# Node's runner passes a skipped test; here every test must run, so its TAP record is kept
# and a skip (or a todo) fails the suite, naming the test.
env "${inputs[@]}" ARCUV_SCREENSHOTS="${ARCUV_SCREENSHOTS:-$wasm/screenshots}" \
  node --test --test-reporter=tap --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$work/tests.tap" package.test.mjs browser.test.mjs
for kind in skipped todo; do
  grep -q "^# $kind 0\$" "$work/tests.tap" || {
    grep -E '^ *(not )?ok .* # (SKIP|TODO)' "$work/tests.tap" >&2 || true
    echo "error: the TAP record of the package tests does not say '# $kind 0' (the tests above): every test must run here" >&2
    exit 1
  }
done
# Every input taken away at once: the package tests must fail, each variable named as
# missing, so that none can be dropped or renamed above with its checks going quietly off.
unset_inputs=()
for a in "${inputs[@]}"; do unset_inputs+=(-u "${a%%=*}"); done
if env "${unset_inputs[@]}" node --test --test-reporter=tap package.test.mjs >"$work/without.tap" 2>&1; then
  echo "error: the package tests passed with none of their inputs set" >&2
  exit 1
fi
for a in "${inputs[@]}"; do
  grep -qE "(^|[^A-Z_])${a%%=*} is not set: " "$work/without.tap" || {
    grep -E '^ *not ok|error:' "$work/without.tap" >&2 || true
    echo "error: without ${a%%=*} the package tests do not fail naming it (need() in package.test.mjs)" >&2
    exit 1
  }
done
echo "without their inputs the package tests fail, naming each of the ${#inputs[@]}"

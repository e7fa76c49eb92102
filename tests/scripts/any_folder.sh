#!/usr/bin/env bash
# any_folder.sh: the README's two commands in a checkout whose path holds spaces and
# non-ASCII letters, as users clone into ("My Projects"): the checkout copied into such a
# folder, then scripts/run.sh there (the five binaries built, the examples run, each
# binary answering, the Windows ones under Wine with their prefix inside that path) and
# scripts/test.sh --quick (the linux-x64 suites: the wheel in a venv, the command line,
# the archive, the consumers, ...). Each must finish, and run.sh print every binary's
# answer.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-any-folder.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
copy="$tmp/Mÿ Prøjects/über arcuv"
copy_checkout "$ROOT" "$copy"
echo "the checkout copied to $copy"
# The copy builds in its own build/, with no setting of this run's passed on, at a lower
# priority: it runs beside the other suites, whose window tests wait for Blender to draw.
run() { (cd "$copy" && env -u ARCUV_BUILD_DIR nice -n 10 "$@"); }

echo
echo "# scripts/run.sh"
run bash scripts/run.sh >"$tmp/run.log" 2>&1 || { tail -40 "$tmp/run.log"; echo "FAIL: scripts/run.sh failed in $copy (log above)"; exit 1; }
missing=()
for t in "${BINARIES[@]}"; do
  grep -Eq "^  $t +circle 0 1 1 2 2 1 -> 1,1,1\$" "$tmp/run.log" || missing+=("$t")
done
[ ${#missing[@]} -eq 0 ] || { cat "$tmp/run.log"; echo "FAIL: scripts/run.sh printed no answer of ${missing[*]} (log above)"; exit 1; }
echo "ok: scripts/run.sh built and ran ${BINARIES[*]}"

echo
echo "# scripts/test.sh --quick"
run bash scripts/test.sh --quick >"$tmp/test.log" 2>&1 || { tail -60 "$tmp/test.log"; echo "FAIL: scripts/test.sh --quick failed in $copy (log above)"; exit 1; }
grep -E "tests passed|tests failed" "$tmp/test.log"
grep -q "^all tests passed on: linux-x64\$" "$tmp/test.log" || { tail -20 "$tmp/test.log"; echo "FAIL: scripts/test.sh --quick did not pass"; exit 1; }
echo "ok: scripts/test.sh --quick passed in $copy"

#!/usr/bin/env bash
# The symbols files hold the library's ABI: the checkout's source package as the next
# release, 1.0.1, with one export planted out of src/exports/arcuv.def (so the library no
# longer exports it), must fail to build, dpkg-gensymbols naming the missing symbol;
# built as it is, the same source passed (scripts/debian.sh packages, shared with the
# other Debian suites). dpkg-gensymbols holds a release's exports from the next version
# on: in the version that brings them they are not yet anyone's ABI, and there the
# package build's own symbols suite (the library against arcuv.def) and debian-files
# (the symbols files against arcuv.def) fail a missing one.
#   symbols.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
source "$HERE/lib.sh"
packages "building the packages"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-symbols.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
next_version "$debs/arcuv_$version.dsc" "$tmp/planted" 1.0.1
def=$tmp/planted/src/exports/arcuv.def
gone=$(LC_ALL=C sed -n 's/^[[:space:]]*"\([^"]*\)"[[:space:]]*@6[[:space:]]*$/\1/p' "$def")
[ -n "$gone" ] || { echo "FAIL: no export with ordinal 6 in $def to plant out"; exit 1; }
echo "planted: $gone taken out of src/exports/arcuv.def"
grep -v "\"$gone\"" "$def" >"$def.new" && mv "$def.new" "$def"
dsc=$(bash "$ROOT/scripts/debian.sh" source "$tmp/source" "$tmp/planted")
if bash "$ROOT/scripts/debian.sh" build "$dsc" amd64 "$tmp/debs" nocheck >/dev/null 2>"$tmp/err"; then
  echo "FAIL: the source with $gone taken out built; the symbols file did not hold it"
  exit 1
fi
log=$tmp/debs/logs/build-amd64-nocheck.log
grep -E 'dpkg-gensymbols: (error|warning)' "$log" || { tail -30 "$log"; echo "FAIL: the build failed, but not in dpkg-gensymbols"; exit 1; }
grep -F "$gone@Base" "$log" | grep MISSING || { tail -30 "$log"; echo "FAIL: dpkg-gensymbols did not name $gone as missing"; exit 1; }
echo "ok: the build failed in dpkg-gensymbols, which named the missing $gone"

#!/bin/sh
# Packs the release archive of a tree (scripts/archive.sh) and checks it: the files a user needs are there,
# and the command-line host inside it loads the archive's own library and answers.
#   check_archive.sh BUILD_DIR [RUNNER]       RUNNER: wine for the Windows archives
set -eu
build=$1 runner=${2:-}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-archive.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# The archive as the release packs it.
archive=$(bash "$(dirname "$0")/../../scripts/archive.sh" "$build" "$tmp/packages" 2>"$tmp/archive.log") \
  || { cat "$tmp/archive.log"; echo "FAIL: scripts/archive.sh made no archive"; exit 1; }
case $archive in
  *.zip) unzip -q "$archive" -d "$tmp/x" ;;
  *) mkdir "$tmp/x" && tar -xzf "$archive" -C "$tmp/x" ;;
esac
top=$(ls "$tmp/x")
echo "archive: $(basename "$archive") ($top/)"
status=0
for f in include/arcuv.h include/arcuv_loader.hpp include/arcuv_version.h share/doc/arcuv/README.md \
         share/doc/arcuv/LICENSE; do
  [ -f "$tmp/x/$top/$f" ] || { echo "FAIL: missing $f"; status=1; }
done
lib=$(cd "$tmp/x/$top" && ls bin/arcuv*.dll lib/libarcuv*.so.* lib/*-linux-gnu/libarcuv*.so.* 2>/dev/null | head -1)
[ -n "$lib" ] || { echo "FAIL: no library in the archive"; status=1; }
cli=$(cd "$tmp/x/$top" && ls bin/arcuv.exe bin/arcuv bin/arcuv32 2>/dev/null | head -1)
out=$(cd "$tmp/x/$top" && $runner "$cli" --hex circle 0 1 1 2 2 1 | tail -1)
[ "$out" = "0x3f800000,0x3f800000,0x3f800000" ] || { echo "FAIL: the archive's arcuv answered '$out'"; status=1; }
pc=$tmp/x/$top/lib/pkgconfig
if [ -d "$pc" ] && command -v pkg-config >/dev/null 2>&1; then
  libdir=$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir arcuv)
  ls "$libdir"/*arcuv* >/dev/null 2>&1 || { echo "FAIL: the archive's pkg-config libdir '$libdir' holds no library"; status=1; }
fi
[ $status -eq 0 ] && echo "ok: $lib loads from the archive and answers"
exit $status

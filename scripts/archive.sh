#!/usr/bin/env bash
# archive.sh TREE OUTDIR: the release archive of one build tree's binary,
# arcuv-<version>-<platform>.tar.gz (Linux) or .zip (Windows), one folder of the same name
# holding the tree's install (cmake --install: library, headers, export table,
# command-line host, CMake package, pkg-config file, README and licence). Packed to the
# same bytes from the same build wherever and whenever it runs: entries in name order,
# dated SOURCE_DATE_EPOCH (the release's), owned by root, modes 644 and 755, and gzip
# without a name or time of its own. Prints the archive's path.
set -euo pipefail
source "$(dirname "$0")/common.sh"
[ $# -eq 2 ] || { echo "usage: $0 TREE OUTDIR" >&2; exit 2; }
tree=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
reproducible
version=$(tree_fact "$tree" version) || exit 2
lib=$(tree_fact "$tree" library)
[ -e "$tree/$lib" ] || { echo "error: $tree/$lib is missing; build the tree first" >&2; exit 2; }
platform=$(tree_fact "$tree" platform)
[ -n "$platform" ] || { echo "error: $tree/arcuv_tree.txt names no platform; configure the tree again" >&2; exit 2; }
name=arcuv-$version-$platform
stage=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-archive.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cmake --install "$tree" --prefix "$stage/$name" >"$stage/install.log" 2>&1 \
  || { cat "$stage/install.log" >&2; echo "error: cmake --install $tree failed (log above)" >&2; exit 1; }
case $platform in
  windows-*)
    archive=$out/$name.zip
    "$(python_with)" "$ROOT/scripts/zipdir.py" pack "$archive" "$stage" "$name" ;;
  *)
    archive=$out/$name.tar.gz
    tar -C "$stage" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
      --mode=u=rwX,go=rX -cf - "$name" | gzip -9n >"$archive.tmp"
    mv "$archive.tmp" "$archive" ;;
esac
echo "$archive"

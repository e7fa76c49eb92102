#!/usr/bin/env bash
# addon.sh [--extension] [--version V] [--arm64 TREE] LINUX_TREE WINDOWS_TREE OUTDIR: the Blender add-on,
# from one source folder (blender/arcuv_uv) and the Python binding with the 64-bit
# libraries, each with the binding's whole-chain helper. Prints the paths of the packages
# it wrote.
#   (default)     arcuv_uv-<version>.zip, the legacy add-on for Blender 3.4 to 4.1, as
#                 Preferences > Add-ons > Install takes it: the binding as a subpackage
#                 (arcuv_uv/arcuv) with the libraries for Linux and Windows (those
#                 Blenders install no wheels), and no extension manifest.
#   --extension   the extensions for Blender 4.2 and later, as Blender's own
#                 `extension build --split-platforms` writes them and checked by its
#                 `extension validate`: arcuv_uv-<version>-linux_x64.zip and
#                 -windows_x64.zip. The binding comes as Blender's convention for Python
#                 dependencies says: the unmodified wheels (scripts/wheel.sh) under
#                 ./wheels/, listed in the manifest's `wheels`, which Blender installs
#                 into the extensions' own site-packages and removes with the extension;
#                 the split keeps each platform's zip to its own wheel. Beside the zips,
#                 Blender's listing of them, index.json (and index.html): OUTDIR is a
#                 static extension repository, to serve as it is.
#                 Runs Blender in the newest Debian root (made first if missing; root only).
#   --version V   packs as version V instead of the project's (the update test's next
#                 release).
#   --arm64 TREE  the legacy zip also carries the arm64 Linux library of TREE
#                 (linux-arm64) and its helper, under the names the binding loads on
#                 arm64 (Debian's arm64 Blender takes legacy add-ons; the extension
#                 platforms have no linux-arm64, so the extensions never carry it).
set -euo pipefail
source "$(dirname "$0")/common.sh"
extension=""
version=""
arm64=""
while [ $# -gt 0 ]; do
  case $1 in
    --extension) extension=1; shift ;;
    --version) version=$2; shift 2 ;;
    --arm64) arm64=$(cd "$2" && pwd); shift 2 ;;
    -*) echo "error: unknown option '$1' (see the top of $0)" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || { echo "usage: $0 [--extension] [--version V] [--arm64 TREE] LINUX_TREE WINDOWS_TREE OUTDIR" >&2; exit 2; }
[ -z "$extension" ] || [ -z "$arm64" ] \
  || { echo "error: --arm64 is for the legacy zip: Blender's extension platforms have no linux-arm64" >&2; exit 2; }
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
reproducible
[ -n "$version" ] || version=$(tree_fact "$linux" version) || exit 2
# Each tree's library and the binding's whole-chain helper beside it.
libraries() {
  local kind lib
  for kind in library batch; do
    lib=$1/$(tree_fact "$1" $kind) || return 2
    [ -f "$lib" ] || { echo "error: $lib is missing; build the tree $1 first" >&2; return 2; }
    echo "$lib"
  done
}
mapfile -t linux_libs < <(libraries "$linux") && [ ${#linux_libs[@]} -eq 2 ] || exit 2
mapfile -t windows_libs < <(libraries "$windows") && [ ${#windows_libs[@]} -eq 2 ] || exit 2
# Under the build folder: Blender in a root sees it at the same path.
mkdir -p "$BUILD"
work=$(mktemp -d -p "$BUILD" addon.XXXXXX)
trap 'rm -rf "$work"' EXIT

# stage DIR: the add-on folder DIR/arcuv_uv, without the binding.
stage() {
  local dir=$1/arcuv_uv
  mkdir -p "$dir"
  cp "$ROOT"/blender/arcuv_uv/*.py "$dir/"
  cp "$ROOT/LICENSE" "$dir/"
  stamp_version "$dir/__init__.py" "$version"
}

if [ -z "$extension" ]; then
  stage "$work"
  mkdir "$work/arcuv_uv/arcuv"
  cp "$ROOT"/python/arcuv/*.py "$work/arcuv_uv/arcuv/"  # the binding's modules
  stamp_version "$work/arcuv_uv/arcuv/_version.py" "$version"
  cp -L "${linux_libs[@]}" "${windows_libs[@]}" "$work/arcuv_uv/arcuv/"  # the libraries and their helpers
  if [ -n "$arm64" ]; then
    # The same file names as the x86-64 ones in the tree, so renamed as the binding
    # looks for them on arm64 (libarcuv64-arm64.so, ...).
    mapfile -t arm64_libs < <(libraries "$arm64") && [ ${#arm64_libs[@]} -eq 2 ] || exit 2
    files=$(package_files "$(tree_fact "$arm64" wheel)") || exit 2
    read -r pkg_lib pkg_batch <<<"$files"
    cp -L "${arm64_libs[0]}" "$work/arcuv_uv/arcuv/$pkg_lib"
    cp -L "${arm64_libs[1]}" "$work/arcuv_uv/arcuv/$pkg_batch"
  fi
  rm -f "$out/arcuv_uv-$version.zip"
  py=$(python_with) || exit 2
  "$py" "$ROOT/scripts/zipdir.py" pack "$out/arcuv_uv-$version.zip" "$work" arcuv_uv
  echo "$out/arcuv_uv-$version.zip"
  exit 0
fi

root=$(blender_root "$NEWEST_BLENDER") || exit 2
manifest=$ROOT/blender/arcuv_uv/blender_manifest.toml
repo=$work/repository
mkdir -p "$repo"
dir=$work/extension/arcuv_uv
stage "$work/extension"
# The wheels of the manifest's platforms, each from its tree, as the Package Index has them.
wheels=()
for tree in "$linux" "$windows"; do
  wheel=$(bash "$ROOT/scripts/wheel.sh" --version "$version" "$tree" "$dir/wheels") || exit 1
  wheels+=("./wheels/$(basename "$wheel")")
done
list=$(printf '"%s", ' "${wheels[@]}")
grep -q '^wheels = \[\]$' "$manifest" || { echo "error: $manifest has no line 'wheels = []' to list the wheels in" >&2; exit 1; }
sed "s|^wheels = \[\]\$|wheels = [${list%, }]|" "$manifest" >"$dir/blender_manifest.toml"
stamp_version "$dir/blender_manifest.toml" "$version"
platforms=$(sed -n 's/^platforms = \[\(.*\)\]$/\1/p' "$manifest" | tr -d '"' | tr ',' ' ')
written=()
for platform in $platforms; do written+=("arcuv_uv-$version-${platform//-/_}.zip"); done
[ ${#written[@]} -gt 0 ] || { echo "error: $manifest lists no platforms" >&2; exit 1; }
log=$work/build.log
( in_blender "$root" blender --factory-startup --command extension build --split-platforms \
    --source-dir "$dir" --output-dir "$repo" || exit 1
  for zip in "${written[@]}"; do
    [ -f "$repo/$zip" ] || { echo "error: Blender's build wrote no $zip"; exit 1; }
    # Blender's build has no switch for reproducible zips: it adds the files in the
    # order the folder lists them, dated by their times in the local zone, the
    # manifest by the clock. The same entries, in name order and dated by the release,
    # before Blender checks them and lists their hashes.
    "$(python_with)" "$ROOT/scripts/zipdir.py" repack "$repo/$zip" || exit 1
    in_blender "$root" blender --factory-startup --command extension validate "$repo/$zip" || exit 1
  done ) >"$log" 2>&1 \
  || { cat "$log" >&2; echo "error: Blender's extension build or validate failed (log above)" >&2; exit 1; }
# The two zips as a static extension repository: Blender's listing of them, index.json
# (and a page, index.html, from our template: Blender's own stamps the hour it was made),
# to serve from any web server as a remote repository.
in_blender "$root" blender --factory-startup --command extension server-generate --repo-dir "$repo" --html \
    --html-template "$ROOT/blender/repository/index.html" >"$work/index.log" 2>&1 && [ -f "$repo/index.json" ] \
  || { cat "$work/index.log" >&2; echo "error: Blender's extension server-generate failed (log above)" >&2; exit 1; }
for f in "${written[@]}" index.json index.html; do
  mv -f "$repo/$f" "$out/$f"
done
printf "$out/%s\n" "${written[@]}"

#!/usr/bin/env bash
# Release archives: builds the five native binaries and packs one archive per binary into
# build/packages/ (arcuv-<version>-linux-x64.tar.gz, -linux-x86.tar.gz, -windows-x64.zip,
# -windows-x86.zip, -linux-arm64.tar.gz), each with the library, headers, export table,
# command-line host, CMake package, pkg-config file, README and licence; and the Python
# wheels for Linux x86-64 and arm64 (manylinux-tagged, as scripts/wheel.sh's policy check
# decides) and Windows x64 and x86 (arcuv-<version>-py3-none-<platform>.whl), and the
# Blender add-on (arcuv_uv-<version>.zip, the legacy add-on for Blender 3.4 to 4.1, with
# the arm64 Linux library too; and in blender-extensions/ the extensions for 4.2 and
# later, arcuv_uv-<version>-linux_x64.zip and -windows_x64.zip, each with its platform's
# wheel, with Blender's index.json beside them: a static extension repository), and the npm package with arcuv.wasm (arcuv-<version>.tgz); and the
# Debian source package (arcuv_<version>.dsc, .tar.xz) with the binary packages built
# from it in clean Debian roots for amd64, i386 and arm64 (libarcuv64-1 or libarcuv32-1,
# libarcuv-dev and arcuv-tools, <name>_<version>_<arch>.deb), lintian-clean and built
# twice to the same bytes (scripts/debian.sh, as root); and with a signing key, the apt
# repository of those packages in apt/, signed with it (scripts/apt_repo.sh); and the API
# reference as HTML in reference/ (scripts/reference.sh).
# Every artifact is the same bytes when packed again from the same commit, in any folder,
# time zone or umask (dated by the release, SOURCE_DATE_EPOCH; entries in name order,
# modes and owners fixed); SHA256SUMS lists them all, and given the key, SHA256SUMS.asc
# is its detached signature. (The Debian .buildinfo and .changes, which record the build
# itself, are written beside them and left out of the list.)
#   package.sh [--apt-key KEY] [--debian-from DIR]
#     KEY: a secret key in gpg's keyring (ARCUV_APT_KEY too)
#     DIR: the Debian packages of this very source, built already by the test suites'
#          shared build (scripts/debian.sh packages DIR); nothing is built there
set -euo pipefail
source "$(dirname "$0")/common.sh"
apt_key=${ARCUV_APT_KEY:-}
debian_from=""
while [ $# -gt 0 ]; do
  case $1 in
    --apt-key) [ $# -ge 2 ] || { echo "error: --apt-key needs a key (fingerprint, ID or user ID)" >&2; exit 2; }
               apt_key=$2; shift 2 ;;
    --debian-from) [ $# -ge 2 ] || { echo "error: --debian-from needs a folder" >&2; exit 2; }
               debian_from=$2; shift 2 ;;
    -h|--help) sed -n '2,26p' "$0"; exit 0 ;;
    *) echo "error: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "error: the Debian packages are built in clean Debian roots (mmdebstrap, chroot): run as root" >&2
  exit 1
fi
bash "$ROOT/scripts/setup.sh" package
if [ -n "$apt_key" ]; then
  gpg --batch --list-secret-keys "$apt_key" >/dev/null 2>&1 \
    || { echo "error: gpg has no secret key '$apt_key' to sign with (gpg --list-secret-keys)" >&2; exit 1; }
fi
reproducible
out=$BUILD/packages
# The folder holds this run's artifacts only, each listed in SHA256SUMS.
rm -rf "$out"
mkdir -p "$out"
artifacts=()
read -r addon_linux addon_windows < <(tree_with_suite blender)
read -r wasm _ < <(tree_with_suite web)
# A release says what changed: no packages for a version the changelog does not describe.
configure_tree "${BINARIES[0]}"
changelog_entry "$(tree_fact "$BUILD/${BINARIES[0]}" version)" || exit 1
build_all "${BINARIES[@]}" "$wasm"
for t in "${BINARIES[@]}"; do
  echo "packing $t"
  artifacts+=("$(bash "$ROOT/scripts/archive.sh" "$BUILD/$t" "$out")")
done
echo "the npm package, with arcuv.wasm and arcuvbatch.wasm"
artifacts+=("$(bash "$ROOT/scripts/npm.sh" "$BUILD/$wasm" "$out")")
echo "Blender add-on (the legacy zip, for 3.4 to 4.1)"
# It carries the arm64 library too (Debian's arm64 Blender takes legacy add-ons): the
# binary tree whose wheel platform is linux_aarch64.
arm64=()
for t in "${BINARIES[@]}"; do
  [ "$(tree_fact "$BUILD/$t" wheel)" = linux_aarch64 ] && arm64=(--arm64 "$BUILD/$t")
done
artifacts+=("$(bash "$ROOT/scripts/addon.sh" "${arm64[@]}" "$BUILD/$addon_linux" "$BUILD/$addon_windows" "$out")")
echo "Blender extensions (4.2 and later) and their repository, by Blender's own tools in a Debian root"
mapfile -t written < <(bash "$ROOT/scripts/addon.sh" --extension "$BUILD/$addon_linux" "$BUILD/$addon_windows" \
  "$out/blender-extensions")
[ ${#written[@]} -gt 0 ] || { echo "error: scripts/addon.sh --extension wrote no extension" >&2; exit 1; }
artifacts+=("${written[@]}" "$out/blender-extensions/index.json" "$out/blender-extensions/index.html")
for t in "${BINARIES[@]}"; do
  [ -n "$(tree_fact "$BUILD/$t" wheel)" ] || continue  # no wheel for this binary
  echo "wheel for $t"
  artifacts+=("$(bash "$ROOT/scripts/wheel.sh" "$BUILD/$t" "$out")")
done
echo "the API reference (Sphinx), into reference/"
bash "$ROOT/scripts/reference.sh" "$out/reference" >/dev/null
mapfile -t pages < <(find "$out/reference" -type f)
artifacts+=("${pages[@]}")
echo "Debian packages: the source package, and amd64, i386 and arm64 built from it in clean roots"
started=$(date +%s)
dsc=$(bash "$ROOT/scripts/debian.sh" source "$out")
artifacts+=("$dsc" "${dsc%.dsc}.tar.xz")
# The binaries come from the build the test suites share, keyed by the source tarball's
# hash (built here unless it holds this source's already): each architecture built twice,
# in other folders, time zones and umasks, to the same bytes, and lintian-clean.
debs=${debian_from:-$BUILD/debian}
bash "$ROOT/scripts/debian.sh" packages "$debs" ${debian_from:+--built} >/dev/null
for deb in "$debs"/*.deb; do
  cp "$deb" "$out/"
  artifacts+=("$out/$(basename "$deb")")
done
cp "$debs"/*.buildinfo "$debs"/*.changes "$out/"
echo "Debian packages: $(( $(date +%s) - started )) s"
echo "SHA256SUMS: the checksums of the ${#artifacts[@]} artifacts"
for a in "${artifacts[@]}"; do
  [ -f "$a" ] || { echo "error: $a was to be written, and is missing" >&2; exit 1; }
  echo "${a#"$out"/}"
done | LC_ALL=C sort | (cd "$out" && tr '\n' '\0' | xargs -0 sha256sum) >"$out/SHA256SUMS"
if [ -n "$apt_key" ]; then
  echo "SHA256SUMS.asc: SHA256SUMS signed with $apt_key"
  gpg --batch --yes --local-user "$apt_key" --armor --detach-sign -o "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
  echo "the apt repository, signed with $apt_key"
  bash "$ROOT/scripts/apt_repo.sh" "$out/apt" "$apt_key" "$out"/*.deb
else
  echo "SHA256SUMS.asc and the apt repository: not written (no signing key; give one with --apt-key KEY or ARCUV_APT_KEY=KEY)"
fi
echo
ls -l "$out" "$out/blender-extensions"

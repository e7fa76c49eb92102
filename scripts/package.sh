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
#   package.sh [--apt-key KEY]    KEY: a secret key in gpg's keyring (ARCUV_APT_KEY too)
set -euo pipefail
source "$(dirname "$0")/common.sh"
apt_key=${ARCUV_APT_KEY:-}
while [ $# -gt 0 ]; do
  case $1 in
    --apt-key) [ $# -ge 2 ] || { echo "error: --apt-key needs a key (fingerprint, ID or user ID)" >&2; exit 2; }
               apt_key=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "error: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "error: the Debian packages are built in clean Debian roots (mmdebstrap, chroot): run as root" >&2
  exit 1
fi
bash "$ROOT/scripts/setup.sh" package
mkdir -p "$BUILD/packages"
read -r addon_linux addon_windows < <(tree_with_suite blender)
read -r wasm _ < <(tree_with_suite web)
# A release says what changed: no packages for a version the changelog does not describe.
configure_tree "${BINARIES[0]}"
changelog_entry "$(tree_fact "$BUILD/${BINARIES[0]}" version)" || exit 1
build_all "${BINARIES[@]}" "$wasm"
for t in "${BINARIES[@]}"; do
  echo "packing $t"
  (cd "$BUILD/$t" && cpack -B "$BUILD/$t/packages" >"$BUILD/$t.cpack.log" 2>&1) \
    || { cat "$BUILD/$t.cpack.log"; echo "error: packing $t failed (log above)" >&2; exit 1; }
  cp "$BUILD/$t"/packages/arcuv-*.{tar.gz,zip} "$BUILD/packages/" 2>/dev/null || true
done
echo "the npm package, with arcuv.wasm and arcuvbatch.wasm"
bash "$ROOT/scripts/npm.sh" "$BUILD/$wasm" "$BUILD/packages" >/dev/null
echo "Blender add-on (the legacy zip, for 3.4 to 4.1)"
# It carries the arm64 library too (Debian's arm64 Blender takes legacy add-ons): the
# binary tree whose wheel platform is linux_aarch64.
arm64=()
for t in "${BINARIES[@]}"; do
  [ "$(tree_fact "$BUILD/$t" wheel)" = linux_aarch64 ] && arm64=(--arm64 "$BUILD/$t")
done
bash "$ROOT/scripts/addon.sh" "${arm64[@]}" "$BUILD/$addon_linux" "$BUILD/$addon_windows" "$BUILD/packages" >/dev/null
echo "Blender extensions (4.2 and later) and their repository, by Blender's own tools in a Debian root"
# A repository lists every zip in its folder: start it afresh, so it holds this version only.
rm -rf "$BUILD/packages/blender-extensions"
bash "$ROOT/scripts/addon.sh" --extension "$BUILD/$addon_linux" "$BUILD/$addon_windows" \
  "$BUILD/packages/blender-extensions" >/dev/null
for t in "${BINARIES[@]}"; do
  [ -n "$(tree_fact "$BUILD/$t" wheel)" ] || continue  # no wheel for this binary
  echo "wheel for $t"
  bash "$ROOT/scripts/wheel.sh" "$BUILD/$t" "$BUILD/packages" >/dev/null
done
echo "the API reference (Sphinx), into reference/"
bash "$ROOT/scripts/reference.sh" "$BUILD/packages/reference" >/dev/null
echo "Debian packages: the source package, and amd64, i386 and arm64 built from it in clean roots"
started=$(date +%s)
rm -f "$BUILD/packages"/*.deb "$BUILD/packages"/arcuv_*.{dsc,tar.xz,changes,buildinfo}
bash "$ROOT/scripts/debian.sh" all "$BUILD/packages" >/dev/null
echo "Debian packages: $(( $(date +%s) - started )) s"
if [ -n "$apt_key" ]; then
  echo "the apt repository, signed with $apt_key"
  rm -rf "$BUILD/packages/apt"
  bash "$ROOT/scripts/apt_repo.sh" "$BUILD/packages/apt" "$apt_key" "$BUILD/packages"/*.deb
else
  echo "the apt repository: not written (no signing key; give one with --apt-key KEY or ARCUV_APT_KEY=KEY)"
fi
echo
ls -l "$BUILD/packages" "$BUILD/packages/blender-extensions"

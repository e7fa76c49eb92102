#!/usr/bin/env bash
# The Debian packages as a Debian user meets them. Builds the packages of the Linux trees
# (scripts/deb.sh, lintian included), installs them with apt into a fresh Debian bookworm
# root and uses them there (tests/debian/in_root.sh); the arm64 packages, which that root
# cannot run, are unpacked and used under qemu.
#   run.sh X64_TREE X86_TREE [ARM64_TREE]
# The root is made once with mmdebstrap and kept; each run works on a throwaway overlay
# of it, so every run starts from the same clean root and leaves it so. Needs root.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
trees=()
for t in "$@"; do trees+=("$(cd "$t" && pwd)"); done
[ ${#trees[@]} -ge 2 ] || { echo "usage: run.sh X64_TREE X86_TREE [ARM64_TREE]" >&2; exit 2; }
[ -e "${trees[1]}/libarcuv32.so" ] || { echo "error: ${trees[1]} holds no libarcuv32.so; build the linux-x86 tree first" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing packages into a Debian root needs root (chroot, mounts)"
  exit 77
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-debian.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
debs=$tmp/debs
bash "$ROOT/scripts/deb.sh" "$debs" "${trees[@]}" | sed "s|^$debs/|wrote |"

# What the root holds beyond mmdebstrap's apt variant: compilers for both architectures,
# CMake, pkg-config, man, and the i386 C and C++ runtimes, so that installing the packages
# needs nothing from the network.
base=$(debian_root bookworm-debian bookworm amd64,i386 \
  gcc,g++,gcc-multilib,g++-multilib,cmake,make,pkgconf,man-db,libc6:i386,libstdc++6:i386)
mkdir -p "$tmp/upper" "$tmp/overlay-work" "$tmp/root" "$tmp/work"
unshare --mount --propagation private -- bash -euc '
  base=$1 tmp=$2
  source "$3/scripts/common.sh"
  if ! mount -t overlay overlay -o "lowerdir=$base,upperdir=$tmp/upper,workdir=$tmp/overlay-work" "$tmp/root" 2>/dev/null; then
    echo "(no overlay file system here: copying the root instead)"
    cp -a "$base/." "$tmp/root/"
  fi
  in_root "$tmp/root" sh "$3/tests/debian/in_root.sh" "$tmp/debs" "$3" "$tmp/work"' \
  sh "$base" "$tmp" "$ROOT"

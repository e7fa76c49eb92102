#!/usr/bin/env bash
# The Debian packages as a Debian user meets them. Builds the packages of the x86-64 and
# i386 trees (scripts/deb.sh, lintian included), installs them with apt into a fresh
# Debian bookworm root and uses them there (tests/debian/in_root.sh).
#   run.sh X64_TREE X86_TREE
# The root is made once with mmdebstrap and kept; each run works on a throwaway overlay
# of it, so every run starts from the same clean root and leaves it so. Needs root.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
[ $# -eq 2 ] || { echo "usage: run.sh X64_TREE X86_TREE" >&2; exit 2; }
trees=("$(cd "$1" && pwd)" "$(cd "$2" && pwd)")
[ "$(tree_fact "${trees[1]}" multiarch)" = i386-linux-gnu ] && [ -e "${trees[1]}/$(tree_fact "${trees[1]}" library)" ] \
  || { echo "error: ${trees[1]} is no built i386 Linux tree; build linux-x86 first" >&2; exit 2; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-debian.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
debs=$tmp/debs
bash "$ROOT/scripts/deb.sh" "$debs" "${trees[@]}" | sed "s|^$debs/|wrote |"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the packages are built and lintian-clean, but installing them into a Debian root needs root (chroot, mounts)"
  exit 77
fi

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

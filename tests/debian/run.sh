#!/usr/bin/env bash
# The Debian packages as a Debian user meets them: built from the source package in clean
# roots (scripts/debian.sh packages: the .dsc, amd64, i386 and arm64 from it, each built
# twice to the same bytes, lintian-clean; shared with the other Debian suites), then
# the amd64 and i386 ones installed with apt into a fresh Debian bookworm root and used
# there (tests/debian/in_root.sh).
#   run.sh
# The root is made once with mmdebstrap and kept; each run works on a throwaway overlay
# of it, so every run starts from the same clean root and leaves it so. Needs root.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: building the packages in a clean Debian root and installing them there needs root (chroot, mounts)"
  exit 77
fi
debs=$BUILD/debian
bash "$ROOT/scripts/debian.sh" packages "$debs" | sed "s|^$debs/|built |"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-debian.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# What the root holds beyond mmdebstrap's apt variant: compilers for both architectures,
# CMake, pkg-config, man, and the i386 C and C++ runtimes, so that installing the packages
# needs nothing from the network.
base=$(debian_root bookworm-debian bookworm amd64,i386 \
  gcc,g++,gcc-multilib,g++-multilib,cmake,make,pkgconf,man-db,libc6:i386,libstdc++6:i386)
in_fresh_root "$base" sh "$ROOT/tests/debian/in_root.sh" "$debs" "$ROOT" "$tmp"

# What the Debian suites share. Sourced, after scripts/common.sh.

# packages WHAT: the Debian packages of this checkout's source, built once for all the
# Debian suites (scripts/debian.sh packages) into $BUILD/debian: sets debs (that folder)
# and version (the source's). Without root, which the build roots need, skips the suite
# (exit 77), saying that WHAT needs it.
packages() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: $1 needs root (the clean Debian roots: mmdebstrap, chroot, mounts)"
    exit 77
  fi
  debs=$BUILD/debian
  bash "$ROOT/scripts/debian.sh" packages "$debs" | sed "s|^$debs/|built |"
  version=$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)
}

# user_root: prints the Debian bookworm root the packages are installed into (made once):
# mmdebstrap's apt variant with compilers for both architectures, CMake, pkg-config, man,
# mount (to take /proc away) and the i386 C and C++ runtimes, so that installing the
# packages needs nothing from the network.
user_root() {
  debian_root bookworm-install bookworm amd64,i386 \
    gcc,g++,gcc-multilib,g++-multilib,cmake,make,pkgconf,man-db,mount,libc6:i386,libstdc++6:i386
}

# next_version DSC DIR VERSION: the source of DSC unpacked into DIR as the next release
# VERSION: the project's version set to it, and a CHANGELOG.md section for it (dated a
# day after the newest) written into debian/changelog.
next_version() {
  local dsc=$1 dir=$2 next=$3 version stamp
  version=$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)
  stamp=$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Timestamp)
  dpkg-source -x "$dsc" "$dir" >/dev/null 2>&1 || { echo "FAIL: dpkg-source -x $dsc"; return 1; }
  sed -i "s/^project(arcuv VERSION $version /project(arcuv VERSION $next /" "$dir/CMakeLists.txt"
  grep -q "^project(arcuv VERSION $next " "$dir/CMakeLists.txt" || { echo "FAIL: no project version to change in CMakeLists.txt"; return 1; }
  awk -v entry="## [$next] - $(date -u -d "@$((stamp + 86400))" +%F)" '
    !done && /^## \[[0-9]/ { print entry "\n\n### Fixed\n\n- A rebuild, to be taken as an upgrade.\n"; done = 1 } { print }' \
    "$dir/CHANGELOG.md" >"$dir/CHANGELOG.md.new" && mv "$dir/CHANGELOG.md.new" "$dir/CHANGELOG.md"
  "$(python_with)" "$ROOT/scripts/debian_changelog.py" "$dir"
}

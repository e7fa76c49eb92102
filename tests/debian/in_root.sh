#!/bin/sh
# Inside a fresh Debian root (amd64 with i386 added): the packages installed with apt as
# a user installs them, the command line run (also with /proc unmounted, from a folder
# without the library), a C program (pkg-config) and a CMake project (find_package) of
# each architecture built against them and run, the Debian guide's own 64-bit and 32-bit
# builds run word for word (tests/debian/page.py), the man page found, and then every
# file the packages installed gone once they are purged.
#   in_root.sh DEBS_DIR SOURCE_DIR WORK_DIR
# WORK_DIR/page holds what tests/debian/page.py took from docs/debian.md.
set -eu
debs=$1 src=$2 work=$3
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
fail() { echo "FAIL: $*"; exit 1; }
step() { echo; echo "# $*"; }
ours="libarcuv64-1:amd64 libarcuv32-1:i386 libarcuv-dev:amd64 libarcuv-dev:i386 arcuv-tools"

cd "$debs"
# The libraries come as files too: no archive apt knows holds them. Everything else they
# need is in the root already; it keeps no package lists, so apt could download nothing.
step "apt-get install ./libarcuv-dev_*_amd64.deb ./libarcuv-dev_*_i386.deb ./arcuv-tools_*_amd64.deb (with ./libarcuv64-1_*, ./libarcuv32-1_*)"
apt-get install -y -q ./libarcuv64-1_*_amd64.deb ./libarcuv32-1_*_i386.deb \
  ./libarcuv-dev_*_amd64.deb ./libarcuv-dev_*_i386.deb ./arcuv-tools_*_amd64.deb >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "apt-get could not install the packages"; }
grep -E '^(Unpacking|Setting up) .*arcuv' "$work/install.log"
# shellcheck disable=SC2086
dpkg -L $ours | sort -u >"$work/installed.txt"
echo "dpkg -L: $(wc -l <"$work/installed.txt") paths"

step "arcuv, the installed command line"
arcuv --version
arcuv --version | grep -qx "library /usr/lib/x86_64-linux-gnu/libarcuv64.so.1 [0-9.]*" \
  || fail "arcuv does not load the library of its own install"
out=$(arcuv --hex circle 0 1 1 2 2 1 | tail -1)
echo "arcuv --hex circle 0 1 1 2 2 1 -> $out"
[ "$out" = "0x3f800000,0x3f800000,0x3f800000" ] || fail "arcuv circle answered '$out'"
# Without /proc (a bare chroot, a minimal container) it cannot read /proc/self/exe; from
# /var/tmp, where no ./libarcuv64.so is, it still finds the library of its install.
without_proc() { (cd /var/tmp && unshare --mount --propagation private -- sh -c 'umount -l /proc && "$@"' sh "$@"); }
step "arcuv without /proc, from /var/tmp"
without_proc sh -c '[ ! -e /proc/self/exe ]' || fail "/proc is still there"
without_proc arcuv --version | tail -1
without_proc arcuv --version | grep -qx "library /usr/lib/x86_64-linux-gnu/libarcuv64.so.1 [0-9.]*" \
  || fail "without /proc, arcuv does not load the library of its install"
[ "$(without_proc arcuv --hex circle 0 1 1 2 2 1 | tail -1)" = "0x3f800000,0x3f800000,0x3f800000" ] || fail "without /proc, arcuv circle is wrong"
step "man -w arcuv"
page=$(man -w arcuv) || fail "man finds no page for arcuv"
echo "$page"
[ "$page" = /usr/share/man/man1/arcuv.1.gz ] || fail "man found $page, not the package's page"
man -P cat arcuv 2>/dev/null | grep -q 'circle U1 V1 U2 V2 U3 V3' || fail "the man page does not describe the circle command"
step "the guides the README links to"
doc=/usr/share/doc/libarcuv-dev
guides=$(zcat -f "$doc"/README.md* | grep -o '](docs/[a-z]*\.md)' | sed 's/^](//; s/)$//' | sort -u)
[ -n "$guides" ] || fail "$doc's README links to no guide under docs/"
for guide in $guides; do
  [ -e "$doc/$guide" ] || [ -e "$doc/$guide.gz" ] || fail "the README links to $guide, which libarcuv-dev does not install in $doc"
done
echo "$(echo $guides | wc -w) guides, each in $doc/docs"

cd "$work"
for arch in x86_64-linux-gnu i386-linux-gnu; do
  m="" bits=64
  [ $arch = i386-linux-gnu ] && m=-m32 bits=32
  step "$arch: C, pkg-config"
  # The path set on each pkg-config itself, as the Debian guide says: nothing exported.
  pc=""
  [ $arch = i386-linux-gnu ] && pc=/usr/lib/$arch/pkgconfig
  flags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs arcuv)
  echo "${pc:+PKG_CONFIG_PATH=$pc }pkg-config --cflags --libs arcuv: $flags"
  [ "$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir arcuv)" = "/usr/lib/$arch" ] || fail "pkg-config's libdir is not /usr/lib/$arch"
  # shellcheck disable=SC2086
  cc $m -std=c99 -Wall -Wextra -Werror "$src/tests/debian/consumer.c" -o "c$bits" $flags
  "./c$bits" "libarcuv$bits.so.1"

  step "$arch: C++, CMake find_package(arcuv)"
  CXXFLAGS=$m cmake -S "$src/tests/consumer" -B "cmake$bits" -DCMAKE_BUILD_TYPE=Release >"cmake$bits.log" 2>&1 \
    || { cat "cmake$bits.log"; fail "find_package(arcuv) for $arch"; }
  found=$(sed -n 's/^arcuv_DIR:PATH=//p' "cmake$bits/CMakeCache.txt")
  echo "arcuv_DIR=$found"
  [ "$found" = "/usr/lib/$arch/cmake/arcuv" ] || fail "find_package found $found, not /usr/lib/$arch/cmake/arcuv"
  cmake --build "cmake$bits" >"build$bits.log" 2>&1 || { cat "build$bits.log"; fail "building the $arch CMake consumer"; }
  "./cmake$bits/consumer"
done

# The Debian guide's 32-bit and 64-bit builds, taken from docs/debian.md by
# tests/debian/page.py: its files in a folder of their own and its commands run there
# word for word, one after another in one bash started with nothing in its environment
# but what root's login gives (no export, no PKG_CONFIG_PATH), each output as the page
# shows it.
step "docs/debian.md, word for word: its commands in a fresh bash, nothing exported"
page=$work/page
(cd "$page/folder" && env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash --noprofile --norc "$page/commands.sh") || fail "docs/debian.md's commands could not be run"
n=1
while [ -e "$page/where.$n" ]; do
  cat "$page/where.$n"
  cat "$page/out.$n"
  status=$(cat "$page/status.$n")
  [ "$status" = 0 ] || fail "$(cat "$page/where.$n") exited with status $status"
  cmp -s "$page/expected.$n" "$page/out.$n" \
    || { diff -u "$page/expected.$n" "$page/out.$n"; fail "$(cat "$page/where.$n") printed other than the page shows"; }
  n=$((n + 1))
done
echo "ok: $((n - 1)) commands of docs/debian.md, each printing what the page shows"

step "the development packages removed: arcuv still runs on the runtime library alone"
apt-get purge -y -q libarcuv-dev:amd64 libarcuv-dev:i386 >"$work/purge-dev.log" 2>&1 \
  || { cat "$work/purge-dev.log"; fail "apt-get purge of the development packages"; }
[ ! -e /usr/lib/x86_64-linux-gnu/libarcuv64.so ] || fail "libarcuv64.so is still there"
out=$(arcuv --hex circle 0 1 1 2 2 1 | tail -1)
arcuv --version | tail -1
[ "$out" = "0x3f800000,0x3f800000,0x3f800000" ] || fail "without libarcuv-dev, arcuv circle answered '$out'"

step "arcuv-tools:i386 in place of amd64's"
(cd "$debs" && apt-get install -y -q ./arcuv-tools_*_i386.deb) >"$work/tools32.log" 2>&1 \
  || { cat "$work/tools32.log"; fail "apt-get could not install arcuv-tools:i386"; }
dpkg -L arcuv-tools:i386 >>"$work/installed.txt"
arcuv --version | tail -1
arcuv --version | grep -qx "library /usr/lib/i386-linux-gnu/libarcuv32.so.1 [0-9.]*" \
  || fail "the i386 arcuv does not load the i386 library of its install"
[ "$(arcuv --hex circle 0 1 1 2 2 1 | tail -1)" = "0x3f800000,0x3f800000,0x3f800000" ] || fail "the i386 arcuv circle is wrong"
without_proc arcuv --version | grep -qx "library /usr/lib/i386-linux-gnu/libarcuv32.so.1 [0-9.]*" \
  || fail "without /proc, the i386 arcuv does not load the i386 library of its install"
echo "without /proc: $(without_proc arcuv --version | tail -1)"

step "apt-get purge: nothing left behind"
apt-get purge -y -q libarcuv64-1:amd64 libarcuv32-1:i386 arcuv-tools:i386 >"$work/purge.log" 2>&1 \
  || { cat "$work/purge.log"; fail "apt-get purge"; }
left=0
while IFS= read -r p; do
  [ "$p" = /. ] && continue
  if [ -d "$p" ] && [ ! -L "$p" ]; then
    # A folder may stay only where another package still owns it (/usr/include, ...).
    dpkg -S "$p" >/dev/null 2>&1 && continue
  elif [ ! -e "$p" ] && [ ! -L "$p" ]; then
    continue
  fi
  echo "left behind: $p"
  left=$((left + 1))
done <"$work/installed.txt"
[ $left -eq 0 ] || fail "$left paths of the packages are still there after purging them"
if ldconfig -p | grep -q arcuv; then fail "the loader's cache still names an arcuv library"; fi
if dpkg -l | grep -q arcuv; then fail "dpkg still lists an arcuv package"; fi
echo "ok: $(sort -u "$work/installed.txt" | wc -l) paths installed, none left after purging"

#!/usr/bin/env bash
# Debian packages of built Linux trees, in Debian's own split, one set per architecture:
#   libarcuv1     the shared library (Multi-Arch: same; the SONAME's number is the 1)
#   libarcuv-dev  headers, loaders, export table, pkg-config file and CMake package in
#                 the multiarch folder (Multi-Arch: same, so amd64 and i386 install side by side)
#   arcuv-tools   the command-line host, with a man page made by help2man from its own help
# Each is staged from the tree's own install (cmake --install --prefix /usr), put
# together with dpkg-deb, and checked with lintian, which must report no error or warning.
#   deb.sh OUT_DIR [TREE_DIR ...]   TREE_DIR: a built Linux tree (default: build/ of every
#                                   Linux binary of the tree table)
# Prints the path of each package it wrote.
set -euo pipefail
source "$(dirname "$0")/common.sh"
[ $# -ge 1 ] || { echo "usage: deb.sh OUT_DIR [TREE_DIR ...]" >&2; exit 2; }
out=$1
shift
if [ $# -eq 0 ]; then
  for t in "${BINARIES[@]}"; do
    [ -z "$(tree_fact "$BUILD/$t" multiarch)" ] || set -- "$@" "$BUILD/$t"
  done
fi
for tool in dpkg-deb dpkg-shlibdeps help2man lintian; do
  command -v "$tool" >/dev/null || { echo "error: $tool is missing; run scripts/setup.sh package" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
umask 022

# Who answers for the packages; a distributor sets their own.
maintainer=${ARCUV_DEB_MAINTAINER:-The arcuv authors <arcuv@users.noreply.github.com>}

# The copyright file in Debian's machine-readable form, from LICENSE (MIT is "Expat" there).
copyright() {
  local notice
  notice=$(grep -m1 '^Copyright' "$ROOT/LICENSE" | sed 's/^Copyright (c) //')
  printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'
  printf 'Upstream-Name: arcuv\n\nFiles: *\nCopyright: %s\nLicense: Expat\n' "$notice"
  sed '1,/^Copyright/d' "$ROOT/LICENSE" | sed -e '/./,$!d' -e 's/^$/./' -e 's/^/ /'
}

# The changelog a native package carries: CHANGELOG.md's section for this version, its
# paragraphs and headings as items and its list items under them, dated as released.
changelog() {
  printf 'arcuv (%s) unstable; urgency=medium\n\n' "$1"
  sed -n "/^## \[${1//./\\.}\]/,/^## /{/^## /d;p}" "$ROOT/CHANGELOG.md" | tr -d '`' | awk '
    function flush() { if (text != "") print kind "\t" text; text = "" }
    /^### / { flush(); print "H\t" substr($0, 5) ":"; next }
    /^- / { flush(); kind = "B"; text = substr($0, 3); next }
    /^$/ { flush(); next }
    { sub(/^ +/, ""); if (text == "") { kind = "P"; text = $0 } else text = text " " $0 }
    END { flush() }' | while IFS=$'\t' read -r kind text; do
      case $kind in
        B) echo "$text" | fold -s -w 70 | sed 's/ *$//; 1s/^/    - /; 2,$s/^/      /' ;;
        *) echo "$text" | fold -s -w 72 | sed 's/ *$//; 1s/^/  * /; 2,$s/^/    /' ;;
      esac
    done
  printf '\n -- %s  %s\n' "$maintainer" "$(LC_ALL=C date -u -R -d "@$epoch")"
}

# The man page: help2man on the program's own --help, with each command's help added as
# a section of its own. RUNNER is how to start it (an emulator for another architecture).
# help2man knows its headings by their capitals (Usage:, Options:); the list of commands
# gives way to the COMMANDS section, where each has its usage and example.
man_page() {
  local cli=$1 version=$2 runner=$3 dest=$4 cmd
  mkdir -p "$work/man"
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$runner" "$cli" >"$work/man/run"
  printf '#!/bin/sh\n[ "$*" = --help ] || exec "%s" "$@"\n"%s" --help | sed -e "s/^usage:/Usage:/" -e "s/^options:/Options:/" -e "/^commands:/,/^\\$/d"\n' \
    "$work/man/run" "$work/man/run" >"$work/man/arcuv"
  chmod +x "$work/man/run" "$work/man/arcuv"
  {
    echo '[COMMANDS]'
    for cmd in $("$work/man/run" --help | sed -n '/^commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p'); do
      echo ".SS $cmd"
      echo '.nf'
      "$work/man/arcuv" "$cmd" --help | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\&&/"
      echo '.fi'
    done
    echo '[FILES]'
    echo '.TP'
    echo "$5"
    echo 'the library loaded when no \fB\-\-lib\fR is given'
  } >"$work/man/commands.h2m"
  help2man --no-info --section=1 --version-string="$version" \
    --name='run an export of the arcuv geometry library on numbers or a chain of UV points' \
    --include="$work/man/commands.h2m" --output="$dest" "$work/man/arcuv"
  gzip -9n "$dest"
}

# control PACKAGE ARCH MULTI_ARCH SECTION DEPENDS SYNOPSIS LAST_PARAGRAPH
control() {
  local dir=$work/debian/$1 size
  size=$(du -k -s --apparent-size --exclude=DEBIAN "$dir" | cut -f1)
  {
    echo "Package: $1"
    echo "Source: arcuv"
    echo "Version: $version"
    echo "Architecture: $2"
    echo "Multi-Arch: $3"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $size"
    echo "Depends: $5"
    echo "Section: $4"
    echo "Priority: optional"
    echo "Description: single-precision planar geometry for UV editing - $6"
    echo " arcuv is a stateless library of single-precision planar geometry for UV"
    echo " editing and circular arcs: the circle through three points, angles, points"
    echo " on an arc, and smoothing, straightening and laying out chains of UV points."
    echo " Its exports are resolved by their exact UTF-8 names and give the same bits"
    echo " on every platform."
    echo " ."
    echo "$7" | fold -s -w 76 | sed 's/ *$//; s/^/ /'
  } >"$dir/DEBIAN/control"
}

# Depends of the ELF files in a staged package, from the shlibs and symbols files of the
# libraries they link (the architecture's own, or its cross libraries on this machine,
# whose files name libc6:arm64 or libgcc-s1-arm64-cross for what is libc6 and libgcc-s1
# on arm64 itself).
shlib_depends() {
  local pkg=$1 files
  mapfile -t files < <(find "$work/debian/$pkg" -path '*/DEBIAN' -prune -o -type f \
    -exec sh -c 'head -c4 "$1" | grep -q ELF' sh {} \; -print)
  (cd "$work" && DEB_HOST_ARCH=$arch DEB_HOST_MULTIARCH=$triplet DEB_HOST_GNU_TYPE=$gnu_type \
     dpkg-shlibdeps -O ${cross_libs:+-l"$cross_libs"} "${files[@]}" 2>"$work/shlibdeps.log") \
    | sed -n 's/^shlibs:Depends=//p' | sed -E "s/:$arch([ ,]|\$)/\\1/g; s/-$arch-cross([ ,]|\$)/\\1/g" \
    || { cat "$work/shlibdeps.log" >&2; echo "error: dpkg-shlibdeps could not work out $pkg's dependencies" >&2; return 1; }
}

finish() {
  local pkg=$1 deb
  find "$work/debian/$pkg" -path '*/DEBIAN' -prune -o -type f -print0 | sort -z | xargs -0 -r md5sum \
    | sed "s|  $work/debian/$pkg/|  |" >"$work/debian/$pkg/DEBIAN/md5sums"
  find "$work/debian/$pkg" -exec touch -h -d "@$epoch" {} +
  deb=$out/${pkg}_${version}_$arch.deb
  dpkg-deb --root-owner-group -Zxz --build "$work/debian/$pkg" "$deb" >/dev/null
  debs+=("$deb")
  echo "$deb"
}

debs=()
for tree in "$@"; do
  tree=$(cd "$tree" && pwd)
  triplet=$(tree_fact "$tree" multiarch)
  version=$(tree_fact "$tree" version)
  runner=$(tree_fact "$tree" runner)
  # Debian's name for each, GNU's, and the strip that reads its binaries.
  case $triplet in
    x86_64-linux-gnu) arch=amd64 gnu_type=x86_64-linux-gnu strip=strip ;;
    i386-linux-gnu) arch=i386 gnu_type=i686-linux-gnu strip=strip ;;
    aarch64-linux-gnu) arch=arm64 gnu_type=aarch64-linux-gnu strip=aarch64-linux-gnu-strip ;;
    *) echo "error: $tree is not a Linux tree of a known Debian architecture (library folder '${triplet:-none}')" >&2; exit 1 ;;
  esac
  # Every file's time, and the changelog's date, is the release date CHANGELOG.md gives,
  # so that the files amd64 and i386 share (Multi-Arch: same) come out identical and a
  # rebuild is the same.
  changelog_entry "$version" || exit 1
  epoch=$(date -u -d "$(sed -n "s/^## \[${version//./\\.}\] - //p" "$ROOT/CHANGELOG.md")" +%s)
  export SOURCE_DATE_EPOCH=$epoch
  # Libraries of another architecture, where this machine keeps them for cross builds.
  cross_libs=""
  [ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --print-foreign-architectures | grep -qx "$arch" \
    || cross_libs=/usr/$gnu_type/lib
  echo "staging the $arch packages from $tree" >&2
  rm -rf "$work/stage" "$work/debian" "$work/man"
  DESTDIR=$work/stage cmake --install "$tree" --prefix /usr >"$work/install.log" \
    || { cat "$work/install.log" >&2; echo "error: cmake --install $tree failed" >&2; exit 1; }
  s=$work/stage/usr libdir=usr/lib/$triplet
  real=$(cd "$s/lib/$triplet" && ls libarcuv*.so.*.*.*)
  soname=$(LC_ALL=C readelf -d "$s/lib/$triplet/$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  libname=${soname%%.so.*} sover=${soname##*.so.}
  [ "$sover" = "${version%%.*}" ] || { echo "error: $real's SONAME $soname does not carry the major version ${version%%.*}" >&2; exit 1; }
  lib=libarcuv$sover
  # dpkg-shlibdeps reads the source's control file for the packages it builds.
  mkdir -p "$work/debian"
  printf 'Source: arcuv\n\nPackage: %s\nArchitecture: any\n\nPackage: arcuv-tools\nArchitecture: any\n' "$lib" \
    >"$work/debian/control"
  for p in "$lib" libarcuv-dev arcuv-tools; do
    mkdir -p "$work/debian/$p/DEBIAN" "$work/debian/$p/usr/share/doc/$p"
    copyright >"$work/debian/$p/usr/share/doc/$p/copyright"
    changelog "$version" | gzip -9n >"$work/debian/$p/usr/share/doc/$p/changelog.gz"
  done

  # The runtime library: the versioned file and its SONAME link.
  d=$work/debian/$lib
  mkdir -p "$d/$libdir"
  cp -P "$s/lib/$triplet/$real" "$s/lib/$triplet/$soname" "$d/$libdir/"
  "$strip" --remove-section=.comment --remove-section=.note --strip-unneeded "$d/$libdir/$real"
  chmod 0644 "$d/$libdir/$real"
  echo "$libname $sover $lib (>= $version)" >"$d/DEBIAN/shlibs"
  echo "activate-noawait ldconfig" >"$d/DEBIAN/triggers"
  mkdir -p "$d/usr/share/lintian/overrides"
  # One file for every architecture: Multi-Arch: same packages must agree on every file.
  cat >"$d/usr/share/lintian/overrides/$lib" <<OVERRIDES
# Debian would name the package of libarcuv64.so.1 libarcuv64-1, and that of the i386
# libarcuv32.so.1 libarcuv32-1. The bitness in the file name is the name hosts load on
# every platform; one package name on every architecture keeps amd64 and i386 side by
# side (Multi-Arch: same) one package, as users ask for it.
$lib [amd64 arm64]: package-name-doesnt-match-sonames libarcuv64-$sover
$lib [i386]: package-name-doesnt-match-sonames libarcuv32-$sover
# The library calls nothing in libc: its only imports are libm's acosf, cosf and sinf (it
# links with --no-undefined, so any other call would fail the build), and --as-needed
# leaves libc out of its NEEDED entries; libm itself brings libc.
$lib: library-not-linked-against-libc [usr/lib/*/libarcuv*.so.$version]
OVERRIDES
  depends=$(shlib_depends "$lib")
  control "$lib" "$arch" same libs "$depends" "shared library" \
    "This package contains the shared library, $soname."

  # The development files: headers, the bare name to link with, the export table, the
  # pkg-config file and the CMake package, all in the architecture's own folder.
  d=$work/debian/libarcuv-dev
  mkdir -p "$d/usr" "$d/$libdir"
  cp -a "$s/include" "$d/usr/"
  cp -P "$s/lib/$triplet/$libname.so" "$s/lib/$triplet/arcuv.def" "$d/$libdir/"
  cp -a "$s/lib/$triplet/cmake" "$s/lib/$triplet/pkgconfig" "$d/$libdir/"
  # A system install has a fixed prefix; the relocatable form is for archives.
  sed -i 's|^prefix=.*|prefix=/usr|' "$d/$libdir/pkgconfig/arcuv.pc"
  gzip -9n <"$s/share/doc/arcuv/README.md" >"$d/usr/share/doc/libarcuv-dev/README.md.gz"
  control libarcuv-dev "$arch" same libdevel "$lib (= $version)" \
    "development files" \
    "This package contains the C and C++ headers (with the loaders that open the library by path and resolve every export by name), the export table, the pkg-config file (pkg-config arcuv) and the CMake package (find_package(arcuv))."

  # The command-line host, as /usr/bin/arcuv on every architecture (an install of
  # several Linux builds in one prefix calls the i386 one arcuv32; Debian installs one).
  d=$work/debian/arcuv-tools
  mkdir -p "$d/usr/bin" "$d/usr/share/man/man1"
  cp "$s/bin/$(cd "$s/bin" && ls arcuv arcuv32 2>/dev/null | head -1)" "$d/usr/bin/arcuv"
  "$strip" --remove-section=.comment --remove-section=.note "$d/usr/bin/arcuv"
  man_page "$tree/arcuv" "$version" "$runner" "$d/usr/share/man/man1/arcuv.1" "/$libdir/$soname"
  depends=$(shlib_depends arcuv-tools)
  control arcuv-tools "$arch" foreign graphics "$lib (= $version), $depends" \
    "command-line tool" \
    "This package contains arcuv, which runs one export of the library on the numbers or the CSV chain of UV points it is given, exactly (or bit for bit, with --hex), and can draw the input and the result as SVG."

  for p in "$lib" libarcuv-dev arcuv-tools; do finish "$p"; done
done

echo "lintian on ${#debs[@]} packages" >&2
# lintian would rather not run as root: as root, it reads copies as nobody.
lint=("${debs[@]}") as_user=()
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$work/lint" && cp "${debs[@]}" "$work/lint/" && chmod -R a+rX "$work"
  lint=("$work"/lint/*.deb) as_user=(runuser -u nobody -- env HOME="$work/lint")
fi
# The overrides are shown (O:), each with its reason above; errors (E:) and warnings
# (W:) fail the build, as does lintian failing to run.
"${as_user[@]}" lintian --fail-on none --show-overrides "${lint[@]}" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log" >&2; echo "error: lintian did not run" >&2; exit 1; }
grep -v '^N: ' "$work/lintian.log" | sed 's/^/lintian: /' >&2 || true
if grep -q '^[EW]: ' "$work/lintian.log"; then
  echo "error: lintian found errors or warnings in the packages (above)" >&2
  exit 1
fi
echo "lintian: no errors or warnings in ${#debs[@]} packages" >&2

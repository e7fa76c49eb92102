#!/usr/bin/env bash
# The Debian packages, made as Debian makes them: a source package from the checkout's
# debian/ folder, then the binary packages of each architecture built from that .dsc alone
# in a clean Debian bookworm root (dpkg-source -x, apt-get build-dep ./, then
# dpkg-buildpackage -b without a network), amd64 natively and i386 and arm64 cross-built
# with Debian's crossbuild-essential; checked with lintian, source included.
#   debian.sh source OUT [SOURCE_DIR]     OUT/arcuv_<version>.dsc and .tar.xz (SOURCE_DIR:
#                                         another source tree than this checkout)
#   debian.sh build DSC ARCH OUT [PROFILES]   the binary packages of ARCH (amd64, i386,
#                                         arm64) into OUT; PROFILES: build profiles, a,b
#   debian.sh lint OUT                    lintian on OUT's .dsc and .debs: no error or warning
#   debian.sh all OUT [SOURCE_DIR]        source, the three architectures side by side, each
#                                         built twice (the second time with the nocheck
#                                         profile, in another folder, time zone and umask)
#                                         and held to the same bytes, then lint
#   debian.sh packages OUT [--built]      `all` unless OUT already holds this checkout's
#                                         packages (the test suites share one build);
#                                         --built: never build, fail unless OUT holds them
# Needs root (mmdebstrap, chroot). The build root is made once under $ROOTS and reused;
# every build runs in a throwaway overlay of it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# The clean root the packages are built in: bookworm with build-essential, the cross
# compilers of the other architectures with their C and C++ runtimes of that
# architecture (what sbuild's cross mode adds: the programs built link them, and
# dpkg-shlibdeps reads their symbols), and debian/control's Build-Depends (installed here
# once, so that a build's apt-get build-dep finds them and downloads nothing). Its
# package lists are kept for build-dep.
build_root() {
  local deps
  deps=$(sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/d;p}' "$1/debian/control" \
    | tr ',' '\n' | sed -E 's/\(.*\)|\[.*\]|<.*>|:native//g; s/[[:space:]]//g; s/^debhelper-compat$/debhelper/' \
    | awk 'NF' | sort -u | paste -sd,)
  [ -n "$deps" ] || { echo "error: no Build-Depends in $1/debian/control" >&2; return 1; }
  debian_root bookworm-build bookworm "$(IFS=,; echo "${DEBIAN_ARCHES[*]}")" \
    "build-essential,crossbuild-essential-i386,crossbuild-essential-arm64,libc6-dev:i386,libc6-dev:arm64,libstdc++6:i386,libstdc++6:arm64,$deps" \
    --skip=cleanup/apt/lists
}

# The source package of SOURCE_DIR: its files (copy_checkout), with debian/changelog held
# to CHANGELOG.md first.
make_source() {
  local out=$1 src=${2:-$ROOT} version stage
  src=$(cd "$src" && pwd)
  "$(python_with)" "$ROOT/scripts/debian_changelog.py" "$src" --check >/dev/null || return 1
  version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  stage=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-source.XXXXXX")
  copy_checkout "$src" "$stage/arcuv-$version"
  rm -f "$out/arcuv_$version".{dsc,tar.xz}
  # Every file of the tarball gets the changelog's time, in name order, owned by root
  # (dpkg-source does that), and the modes a 022 umask gives, whatever the checkout's
  # umask made them: the same commit is the same tarball from any clone.
  chmod -R u=rwX,go=rX "$stage/arcuv-$version"
  (cd "$stage" && SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "arcuv-$version/debian/changelog" -S Timestamp) \
     dpkg-source -b "arcuv-$version" >"$stage/source.log" 2>&1) \
    || { cat "$stage/source.log" >&2; rm -rf "$stage"; echo "error: dpkg-source -b failed (log above)" >&2; return 1; }
  mv "$stage/arcuv_$version".{dsc,tar.xz} "$out/"
  rm -rf "$stage"
  echo "$out/arcuv_$version.dsc"
}

# build DSC ARCH OUT [PROFILES] [FOLDER TZ UMASK]: the binaries of one architecture, in a
# fresh overlay of the build root, from the .dsc alone. The last three vary what a second
# build runs in, as Debian's reproducibility checks do.
build_binaries() {
  local dsc=$1 arch=$2 out=$3 profiles=${4:-} folder=${5:-/build/arcuv} tz=${6:-UTC} mask=${7:-0022}
  local base log
  dsc=$(cd "$(dirname "$dsc")" && pwd)/$(basename "$dsc")
  base=$(build_root "$ROOT") || return 1
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  mkdir -p "$out/logs"
  log=$out/logs/build-$arch${profiles:+-$profiles}.log
  echo "building the $arch packages from $(basename "$dsc")${profiles:+ (profiles $profiles)} (log: $log)" >&2
  in_fresh_root "$base" sh -euc '
    dsc=$1 arch=$2 out=$3 profiles=$4 folder=$5 jobs=$6
    export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 TZ=$7
    umask "$8"
    host=""
    if [ "$arch" != "$(dpkg --print-architecture)" ]; then
      # A cross build: the cross profile too, as the cross builders set it.
      host="-a$arch"
      profiles=${profiles:+$profiles,}cross
    fi
    mkdir -p "$folder" && cd "$folder"
    dpkg-source -x "$dsc" src
    cd src
    echo "# apt-get build-dep ${host:+$host }${profiles:+-P $profiles }./"
    apt-get build-dep -y -q $host ${profiles:+-P "$profiles"} ./ || {
      # Package lists older than the mirror: fetch them again, once.
      apt-get update -q && apt-get build-dep -y -q $host ${profiles:+-P "$profiles"} ./; }
    echo "# dpkg-buildpackage -b ${host:+$host }${profiles:+-P$profiles }(no network)"
    # At a lower priority: the builds run beside the test suites, whose window tests
    # wait for Blender to draw.
    unshare --net -- nice -n 10 dpkg-buildpackage -b --no-sign -j"$jobs" $host ${profiles:+-P"$profiles"}
    cp ../*.deb ../*.buildinfo ../*.changes "$out/"' \
    sh "$dsc" "$arch" "$out" "$profiles" "$folder" "${ARCUV_JOBS:-$(( ($(nproc) + 2) / 3 ))}" "$tz" "$mask" \
    >"$log" 2>&1 </dev/null || { tail -40 "$log" >&2; echo "error: building the $arch packages failed (log: $log)" >&2; return 1; }
  ls "$out"/*_"$arch".deb
}

# lintian on the source and binary packages in OUT: errors and warnings fail; the
# overrides are shown, each with its reason in its file.
lint() {
  local out=$1 work lint as_user=()
  work=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-lintian.XXXXXX")
  cp "$out"/*.dsc "$out"/*.tar.xz "$out"/*.deb "$work/"
  lint=("$work"/*.dsc "$work"/*.deb)
  # lintian would rather not run as root: as root, it reads copies as nobody.
  if [ "$(id -u)" -eq 0 ]; then
    chmod -R a+rX "$work"
    as_user=(runuser -u nobody -- env HOME="$work")
  fi
  echo "lintian on $(basename "${lint[0]}") and $(( ${#lint[@]} - 1 )) binary packages" >&2
  (cd "$work" && "${as_user[@]}" lintian --fail-on none --show-overrides "${lint[@]}") >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log" >&2; rm -rf "$work"; echo "error: lintian did not run" >&2; return 1; }
  grep -v '^N: ' "$work/lintian.log" | sed 's/^/lintian: /' >&2 || true
  if grep -q '^[EW]: ' "$work/lintian.log"; then
    rm -rf "$work"
    echo "error: lintian found errors or warnings in the packages (above)" >&2
    return 1
  fi
  rm -rf "$work"
  echo "lintian: no errors or warnings in the source package and $(( ${#lint[@]} - 1 )) binary packages" >&2
}

# all OUT [SOURCE_DIR]: every architecture, twice, the second build held to the first.
build_all_packages() {
  local out=$1 src=${2:-} dsc arch pid pids=() again=$1/again
  mkdir -p "$out"
  out=$(cd "$out" && pwd) again=$out/again
  rm -rf "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out/logs" "$again"
  dsc=$(make_source "$out" ${src:+"$src"}) || return 1
  echo "source package: $dsc" >&2
  for arch in "${DEBIAN_ARCHES[@]}"; do
    build_binaries "$dsc" "$arch" "$out" >/dev/null & pids+=($!)
    # The same source again: other folder, time zone and umask, tests left out.
    build_binaries "$dsc" "$arch" "$again" nocheck /var/tmp/other-folder/arcuv Pacific/Auckland 0002 >/dev/null & pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || { wait; return 1; }; done
  local deb differ=0 n=0
  for deb in "$out"/*.deb; do
    n=$((n + 1))
    cmp -s "$deb" "$again/$(basename "$deb")" || { echo "error: $(basename "$deb") differs between two builds of the same source" >&2; differ=1; }
  done
  [ "$(ls "$again"/*.deb | wc -l)" -eq "$n" ] || { echo "error: the two builds made different sets of packages" >&2; differ=1; }
  [ $differ -eq 0 ] || return 1
  echo "reproducible: the $n .debs of two builds are byte-identical" >&2
  rm -rf "$again"
  lint "$out"
  ls "$out"/*.deb
}

[ $# -ge 2 ] || { sed -n '2,21p' "$0" >&2; exit 2; }
case $1 in
  source) make_source "$2" "${3:-}" ;;
  build) [ $# -ge 4 ] || { echo "usage: debian.sh build DSC ARCH OUT [PROFILES]" >&2; exit 2; }
         build_binaries "$2" "$3" "$4" "${5:-}" ;;
  lint) lint "$2" ;;
  all) build_all_packages "$2" "${3:-}" ;;
  packages)
    # One build of a given source for every suite that asks: the stamp is the source
    # tarball's hash, and the first asker builds while the others wait.
    mkdir -p "$2"
    (
      flock 9
      probe=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-probe.XXXXXX")
      make_source "$probe" >/dev/null
      stamp=$(sha256sum "$probe"/*.tar.xz | cut -d' ' -f1)
      rm -rf "$probe"
      if [ "$(cat "$2/.stamp" 2>/dev/null)" = "$stamp" ]; then
        echo "the packages of this source are built already ($2)" >&2
        ls "$2"/*.deb
      elif [ "${3:-}" = --built ]; then
        echo "error: $2 holds no packages of this source (its tarball's hash is $stamp);" \
          "build them there first: scripts/debian.sh packages $2" >&2
        exit 1
      else
        rm -f "$2/.stamp"
        build_all_packages "$2"
        echo "$stamp" >"$2/.stamp"
      fi
    ) 9>"$2.lock" ;;
  *) echo "error: unknown command '$1' (source, build, lint, all, packages)" >&2; exit 2 ;;
esac

# Shared by the scripts: the build trees and how each is configured. Sourced, not run.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ARCUV_BUILD_DIR:-$ROOT/build}

# One row per tree: name, toolchain file (- for the host's), extra configure options
# (- for none), library file. The first four are the four binaries; the last two build the
# x86-64 library and its whole suite again under sanitizers.
TREE_TABLE=(
  "linux-x64    -                                 -                                libarcuv64.so"
  "linux-x86    cmake/toolchain-linux-i386.cmake  -                                libarcuv32.so"
  "windows-x64  cmake/toolchain-mingw-x64.cmake   -                                arcuv64.dll"
  "windows-x86  cmake/toolchain-mingw-x86.cmake   -                                arcuv32.dll"
  "linux-x64-asan -                               -DARCUV_SANITIZE=address,undefined libarcuv64.so"
  "linux-x64-tsan -                               -DARCUV_SANITIZE=thread          libarcuv64.so"
)
TARGETS=()
for row in "${TREE_TABLE[@]}"; do
  read -r name _ <<<"$row"
  TARGETS+=("$name")
done
BINARIES=("${TARGETS[@]:0:4}")

# tree_field TREE FIELD: a tree's toolchain, options or library (empty for -).
tree_field() {
  local row name toolchain options library
  for row in "${TREE_TABLE[@]}"; do
    read -r name toolchain options library <<<"$row"
    if [ "$name" = "$1" ]; then
      local value=${!2}
      [ "$value" = - ] || echo "$value"
      return 0
    fi
  done
  echo "error: no build tree named '$1' (known: ${TARGETS[*]})" >&2
  return 1
}
library_of() { tree_field "$1" library; }

# Debian's package for each Python module the scripts and tests import.
PYTHON_PACKAGES=(numpy:python3-numpy build:python3-build setuptools:python3-setuptools wheel:python3-wheel
                 mypy:python3-mypy venv:python3-venv ensurepip:python3-venv)

# python_with [MODULE ...]: prints the interpreter to use, the first that imports every
# module: $ARCUV_PYTHON when set, then Debian's /usr/bin/python3 (the one scripts/setup.sh
# installs modules for), then python3 on PATH. Each is asked in isolated mode from /, so
# no file of the checkout (its build/ folder imports as "build") can answer for a module.
python_with() {
  local cand m row pkgs=() imports
  imports=$(IFS=,; echo "${*:-sys}")
  for cand in ${ARCUV_PYTHON:-} /usr/bin/python3 python3; do
    if (cd / && "$cand" -I -c "import $imports") >/dev/null 2>&1; then
      command -v "$cand"
      return 0
    fi
  done
  for m in "$@"; do
    for row in "${PYTHON_PACKAGES[@]}"; do [ "${row%%:*}" = "$m" ] && pkgs+=("${row#*:}"); done
  done
  echo "error: no python3 that imports ${*:-anything}; install ${pkgs[*]:-python3} (Debian) or set ARCUV_PYTHON" >&2
  return 1
}

is_windows() { [[ $1 == windows-* ]]; }

# Wine keeps its prefix inside the build tree and says nothing unless asked.
wine_env() {
  export WINEPREFIX="$BUILD/$1/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
}

# wine_prefix TREE: Wine's environment for a tree, with its prefix made first, quietly.
# Creating or updating a prefix is what makes Wine talk ("created the configuration
# directory ..."), so that run's output goes to a log, shown only when it fails; the
# program's own runs after it keep their standard error.
wine_prefix() {
  wine_env "$1"
  local log="$BUILD/$1/wineprefix.log"
  if ! { wine cmd /c exit 0 && wineserver -w; } </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    echo "error: Wine could not make its prefix $WINEPREFIX (log above)" >&2
    return 1
  fi
}

# build_all [TREE ...]: configure and build the named trees (default: all of them).
build_all() {
  local i=0 tc opts
  local want=("$@")
  [ ${#want[@]} -gt 0 ] || want=("${TARGETS[@]}")
  for t in "${want[@]}"; do
    i=$((i + 1))
    tc=$(tree_field "$t" toolchain) || return 1
    opts=$(tree_field "$t" options)
    echo "[$i/${#want[@]}] $t: configure and build in build/$t"
    cmake -S "$ROOT" -B "$BUILD/$t" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      ${tc:+-DCMAKE_TOOLCHAIN_FILE="$ROOT/$tc"} $opts >"$BUILD/$t.configure.log" 2>&1 \
      || { cat "$BUILD/$t.configure.log"; echo "error: configuring $t failed (log above)" >&2; return 1; }
    cmake --build "$BUILD/$t" --parallel \
      || { echo "error: building $t failed (compiler output above)" >&2; return 1; }
  done
}

# Debian roots: other Debian suites (and architectures) for the tests that need what
# this machine's own Debian does not ship, such as a newer Blender. Made once with
# mmdebstrap, kept outside the checkout so later runs reuse them.
ROOTS=${ARCUV_ROOTS:-/var/cache/arcuv/roots}

# debian_root NAME SUITE ARCH PACKAGE,... [MMDEBSTRAP_OPTION ...]: makes $ROOTS/NAME
# unless it already holds exactly this recipe; prints its path. Root only (chroot).
debian_root() {
  mkdir -p "$ROOTS"
  # One maker at a time per root: parallel test runs may ask for the same one.
  (flock 9 && _debian_root "$@") 9>"$ROOTS/$1.lock"
}
_debian_root() {
  local name=$1 suite=$2 arch=$3 packages=$4
  shift 4
  local dir=$ROOTS/$name recipe="$suite $arch $packages $*"
  if [ -f "$dir/.arcuv-root" ] && [ "$(cat "$dir/.arcuv-root")" = "$recipe" ]; then
    echo "$dir"
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "error: making the Debian root $dir needs root (mmdebstrap, chroot); run as root" >&2
    return 1
  fi
  command -v mmdebstrap >/dev/null || { echo "error: mmdebstrap is missing; run scripts/setup.sh" >&2; return 1; }
  # Never remove a tree with anything mounted in it: a bound /dev would go with it.
  if findmnt -rn -o TARGET | grep -q "^$ROOTS/$name"; then
    echo "error: something is mounted under $dir; unmount it first" >&2
    return 1
  fi
  rm -rf "$dir.new"
  echo "making the Debian $suite ($arch) root $dir: $packages" >&2
  # Releases past their Valid-Until (sid's, on some mirrors) are still what we want.
  mmdebstrap --quiet --variant=apt --arch="$arch" --aptopt='Acquire::Check-Valid-Until "false"' \
    --include="$packages" "$@" "$suite" "$dir.new" http://deb.debian.org/debian >"$ROOTS/$name.log" 2>&1 \
    || { tail -20 "$ROOTS/$name.log" >&2; echo "error: mmdebstrap $suite failed (log: $ROOTS/$name.log)" >&2; return 1; }
  echo "$recipe" >"$dir.new/.arcuv-root"
  rm -rf "$dir"
  mv "$dir.new" "$dir"
  echo "$dir"
}

# in_root DIR COMMAND ...: runs a command in a root made by debian_root, as root, with
# /proc, /dev, /sys, /tmp and this checkout (and its build folder) at the same paths.
# The mounts live in a private mount namespace, so nothing stays mounted afterwards.
in_root() {
  local dir=$1
  shift
  unshare --mount --propagation private -- sh -eu -c '
    dir=$1; root=$2; build=$3; shift 3
    for d in /proc /dev /sys /tmp "$root" "$build"; do
      [ -d "$d" ] || continue
      mkdir -p "$dir$d"
      mount --rbind "$d" "$dir$d"
    done
    exec chroot "$dir" "$@"' sh "$dir" "$ROOT" "$BUILD" "$@"
}

# Shared by the scripts: the build trees and how each is configured. Sourced, not run.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ARCUV_BUILD_DIR:-$ROOT/build}

# The tree table: one row per build tree, in the order they are built and tested. Columns,
# separated by spaces (- for none):
#   name       the tree's folder under build/, and its name on the command line
#   kind       binary: a shipped native binary (scripts/run.sh builds and runs it,
#              scripts/package.sh packs it); check: the library built again only for its
#              tests (sanitizers); web: arcuv.wasm (tested in Node and Chromium, packed
#              into the npm package)
#   toolchain  CMake toolchain file under cmake/ (- for the host's compilers)
#   beside     SUITE=TREE,...: suites of this tree that need another tree built beside
#              it; the tree is passed to CMake as -DARCUV_BESIDE_<SUITE>=build/<TREE>,
#              and scripts/test.sh leaves the suite out, saying so, where it is not built
#   options    the rest of the row: extra configure options
# What a tree builds (the library's file name, the version, the wheel's platform) is not
# written here: CMake records it in the tree (arcuv_tree.txt), read with tree_fact.
TREE_TABLE=(
  "linux-x64       binary  -                                 multiarch=linux-x86,blender=windows-x64                   -"
  "linux-x86       binary  cmake/toolchain-linux-i386.cmake  -                                        -"
  "windows-x64     binary  cmake/toolchain-mingw-x64.cmake   -                                        -"
  "windows-x86     binary  cmake/toolchain-mingw-x86.cmake   -                                        -"
  "linux-arm64     binary  cmake/toolchain-linux-arm64.cmake blender=linux-x64                        -"
  "linux-x64-asan  check   -                                 -                                        -DARCUV_SANITIZE=address,undefined"
  "linux-x64-tsan  check   -                                 -                                        -DARCUV_SANITIZE=thread"
  "wasm            web     cmake/toolchain-emscripten.cmake  web=linux-x64                            -"
)
TARGETS=()
BINARIES=()
for row in "${TREE_TABLE[@]}"; do
  read -r name kind _ <<<"$row"
  TARGETS+=("$name")
  [ "$kind" = binary ] && BINARIES+=("$name")
done
unset row name kind

# tree_field TREE FIELD: one column of a tree's row (name, kind, toolchain, beside,
# options), empty for -.
tree_field() {
  local row name kind toolchain beside options
  for row in "${TREE_TABLE[@]}"; do
    read -r name kind toolchain beside options <<<"$row"
    if [ "$name" = "$1" ]; then
      local value=${!2}
      [ "$value" = - ] || echo "$value"
      return 0
    fi
  done
  echo "error: no build tree named '$1' (known: ${TARGETS[*]})" >&2
  return 1
}

# beside_pairs TREE: "SUITE SIBLING" lines, one per suite of TREE that needs another tree.
beside_pairs() {
  local pair
  for pair in $(tree_field "$1" beside | tr , ' '); do echo "${pair%%=*} ${pair#*=}"; done
}

# tree_with_suite SUITE: "TREE SIBLING" of the tree whose SUITE needs a sibling (the
# add-on is packed from the tree that tests it, and the tree beside it).
tree_with_suite() {
  local t suite sibling
  for t in "${TARGETS[@]}"; do
    while read -r suite sibling; do
      [ "$suite" = "$1" ] && { echo "$t $sibling"; return 0; }
    done < <(beside_pairs "$t")
  done
  echo "error: no tree in the tree table has a $1 suite" >&2
  return 1
}

# tree_fact DIR KEY: what the configured tree in DIR builds, as CMakeLists.txt recorded it
# in DIR/arcuv_tree.txt: version (the project's), platform (linux-x64, windows-x86, ...,
# as the release archives are named), library, batch (the binding's helper),
# cli (the command line), wheel (the wheel's platform tag), runner (the command its
# programs run under: wine, qemu-user) and runner_env (its environment, one NAME=VALUE a
# line: a value may hold spaces), multiarch (a
# Linux tree's Debian multiarch folder, x86_64-linux-gnu), toolchain (its CMake toolchain
# file); empty where the tree has none.
tree_fact() {
  local file=$1/arcuv_tree.txt
  [ -e "$file" ] || { echo "error: $1 is no configured arcuv build tree (no arcuv_tree.txt); build it first" >&2; return 2; }
  sed -n "s/^$2=//p" "$file"
}
library_of() { tree_fact "$BUILD/$1" library; }

# tree_built TREE: whether build/TREE is configured and its library built.
tree_built() {
  local lib
  lib=$(tree_fact "$BUILD/$1" library 2>/dev/null) && [ -n "$lib" ] && [ -e "$BUILD/$1/$lib" ]
}

# stamp_version FILE VERSION: writes the project's version into a staged copy of a file
# whose checkout copy holds a placeholder (a checkout names no version of its own):
#   python/arcuv/_version.py          written whole: __version__ = "VERSION"
#   web/package.json                  "version": "VERSION"
#   blender/arcuv_uv/__init__.py      bl_info's "version": (0, 0, 0) -> (MAJOR, MINOR, PATCH)
#   blender/arcuv_uv/blender_manifest.toml   version = "0.0.0" -> "VERSION"
# Fails when the placeholder is not there to replace. tests/version/check_version.py
# holds each stamped copy, and the checkout's placeholders, to the project's version.
stamp_version() {
  local file=$1 version=$2 tuple
  case $file in
    */_version.py)
      echo "__version__ = \"$version\"" >"$file" ;;
    */package.json)
      sed -i "s/\"version\": \"[^\"]*\"/\"version\": \"$version\"/" "$file"
      grep -q "\"version\": \"$version\"" "$file" || { echo "error: no version field in $file (web/package.json)" >&2; return 1; } ;;
    */__init__.py)
      # bl_info is read without running the module, so the version is written into it.
      tuple="(${version//./, })"
      sed -i "s/\"version\": (0, 0, 0),.*/\"version\": $tuple,/" "$file"
      grep -q "\"version\": $tuple," "$file" \
        || { echo "error: no version placeholder in $file (blender/arcuv_uv/__init__.py's bl_info)" >&2; return 1; } ;;
    */blender_manifest.toml)
      sed -i "s/^version = \"0\.0\.0\"\$/version = \"$version\"/" "$file"
      grep -q "^version = \"$version\"\$" "$file" \
        || { echo "error: no version placeholder (version = \"0.0.0\") in $file (blender/arcuv_uv/blender_manifest.toml)" >&2; return 1; } ;;
    *) echo "error: stamp_version knows no version placeholder in $file" >&2; return 1 ;;
  esac
}

# release_epoch: the release's time in seconds, the date of debian/changelog's newest
# entry (written from CHANGELOG.md by scripts/debian_changelog.py), which the Debian build
# dates its files by. The packers date every file of what they write by it
# (SOURCE_DATE_EPOCH), so the same commit packs to the same bytes on any day.
release_epoch() {
  local date
  # The first trailer line, " -- NAME <MAIL>  Tue, 22 Dec 2026 00:00:00 +0000", as
  # dpkg-parsechangelog -S Timestamp reads it.
  date=$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' "$ROOT/debian/changelog" 2>/dev/null | head -n 1)
  [ -n "$date" ] && date -d "$date" +%s 2>/dev/null && return 0
  echo "error: no dated entry in $ROOT/debian/changelog; write it from CHANGELOG.md with scripts/debian_changelog.py" >&2
  return 1
}

# reproducible: exports what the packers' tools read to write the same bytes every time:
# SOURCE_DATE_EPOCH (the release's, unless the caller set one), UTC and a umask that
# gives every file it writes the same mode.
reproducible() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(release_epoch) || return 1
  fi
  export SOURCE_DATE_EPOCH TZ=UTC
  umask 0022
}

# copy_checkout SRC DEST: the files of the checkout SRC copied into DEST (made): a git
# checkout's tracked and new files, those of any other folder but build/ and .git. What
# the source package holds, and what the tests that build from elsewhere copy.
copy_checkout() {
  local src=$1 dest=$2
  mkdir -p "$dest"
  if git -C "$src" rev-parse --show-toplevel >/dev/null 2>&1 \
     && [ "$(git -C "$src" rev-parse --show-toplevel)" = "$(cd "$src" && pwd -P)" ]; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard \
       | while IFS= read -r -d '' f; do [ ! -e "$f" ] || printf '%s\0' "$f"; done \
       | tar --null -T - -cf -) | tar -xf - -C "$dest"
  else
    (cd "$src" && tar --exclude=./build --exclude=./.git -cf - .) | tar -xf - -C "$dest"
  fi
}

# changelog_entry VERSION: fails, saying so, unless CHANGELOG.md has a section for
# VERSION ("## [VERSION] - YYYY-MM-DD", as Keep a Changelog writes it).
changelog_entry() {
  grep -Eq "^## \[${1//./\\.}\] - [0-9]{4}-[0-9]{2}-[0-9]{2}\$" "$ROOT/CHANGELOG.md" 2>/dev/null && return 0
  echo "error: CHANGELOG.md has no entry for $1; add \"## [$1] - $(date +%F)\" with what changed" >&2
  return 1
}

# Debian's package for each Python module the scripts and tests import.
PYTHON_PACKAGES=(numpy:python3-numpy build:python3-build setuptools:python3-setuptools wheel:python3-wheel sphinx:python3-sphinx breathe:python3-breathe
                 mypy:python3-mypy venv:python3-venv ensurepip:python3-venv)

# python_with [MODULE ...]: prints the interpreter to use, the first that imports every
# module: $ARCUV_PYTHON when set, then Debian's /usr/bin/python3 (the one scripts/setup.sh
# installs modules for), then python3 on PATH. Each is asked in isolated mode from /, so
# no file of the checkout (its build/ folder imports as "build") can answer for a module.
python_with() {
  local cand path m row pkgs=() imports
  imports=$(IFS=,; echo "${*:-sys}")
  for cand in ${ARCUV_PYTHON:-} /usr/bin/python3 python3; do
    path=$(command -v "$cand") || continue
    [[ $path == /* ]] || path=$PWD/$path  # a relative ARCUV_PYTHON, asked from /
    if (cd / && "$path" -I -c "import $imports") >/dev/null 2>&1; then
      echo "$path"
      return 0
    fi
  done
  for m in "$@"; do
    for row in "${PYTHON_PACKAGES[@]}"; do [ "${row%%:*}" = "$m" ] && pkgs+=("${row#*:}"); done
  done
  echo "error: no python3 that imports ${*:-anything}; install ${pkgs[*]:-python3} (Debian) or set ARCUV_PYTHON" >&2
  return 1
}

# package_files TAG: "LIBRARY HELPER", the names the Python package (the wheel, the
# Blender add-on) gives the binaries of a wheel platform (linux_x86_64, linux_aarch64,
# win_amd64, ...): PACKAGE_FILES in python/arcuv/_loading.py, the binding's own table of
# what it loads on which machine, read without importing the package.
package_files() {
  local py
  py=$(python_with) || return 1
  "$py" -I -c 'import ast, sys
tree = ast.parse(open(sys.argv[1]).read())
table = next(ast.literal_eval(n.value) for n in ast.walk(tree) if isinstance(n, ast.Assign)
             and any(getattr(t, "id", "") == "PACKAGE_FILES" for t in n.targets))
if sys.argv[2] not in table:
    sys.exit("error: %s names no binaries for the wheel platform %r (known: %s)" % (sys.argv[1], sys.argv[2], ", ".join(table)))
print(*table[sys.argv[2]])' "$ROOT/python/arcuv/_loading.py" "$1"
}

# wine_env TREE: exports the environment the tree's programs run in, as CMake recorded it
# (runner_env; for Wine: the prefix inside the build tree, quiet, no Mono or Gecko).
wine_env() {
  local kv
  while IFS= read -r kv; do
    [ -z "$kv" ] || export "${kv?}"
  done < <(tree_fact "$BUILD/$1" runner_env)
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

# configure_tree TREE: configure build/TREE as its row says (log in build/TREE.configure.log).
configure_tree() {
  local t=$1 tc opts=() suite sibling py
  tc=$(tree_field "$t" toolchain) || return 1
  # The table's options are words; the folders beside are paths, kept whole.
  read -r -a opts <<<"$(tree_field "$t" options)"
  while read -r suite sibling; do
    [ -z "$suite" ] || opts+=("-DARCUV_BESIDE_$suite=$BUILD/$sibling")
  done < <(beside_pairs "$t")
  # The suites that are Python programs run under the interpreter the scripts use.
  py=$(python_with) || return 1
  mkdir -p "$BUILD"
  cmake -S "$ROOT" -B "$BUILD/$t" -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DPython3_EXECUTABLE="$py" \
    ${tc:+-DCMAKE_TOOLCHAIN_FILE="$ROOT/$tc"} ${opts[@]+"${opts[@]}"} >"$BUILD/$t.configure.log" 2>&1 \
    || { cat "$BUILD/$t.configure.log"; echo "error: configuring $t failed (log above)" >&2; return 1; }
}

# build_all [TREE ...]: configure and build the named trees (default: all of them).
build_all() {
  local i=0 t
  local want=("$@")
  [ ${#want[@]} -gt 0 ] || want=("${TARGETS[@]}")
  for t in "${want[@]}"; do
    i=$((i + 1))
    echo "[$i/${#want[@]}] $t: configure and build in build/$t"
    configure_tree "$t" || return 1
    cmake --build "$BUILD/$t" --parallel \
      || { echo "error: building $t failed (compiler output above)" >&2; return 1; }
  done
}

# Debian roots: other Debian suites (and architectures) for the tests that need what
# this machine's own Debian does not ship, such as a newer Blender. Made once with
# mmdebstrap, kept outside the checkout so later runs reuse them.
ROOTS=${ARCUV_ROOTS:-/var/cache/arcuv/roots}
# The architectures the Debian packages are built for and the apt repository indexes.
DEBIAN_ARCHES=(amd64 i386 arm64)

# debian_mirror: the Debian mirror this machine's apt uses, which the roots are made from
# (so a machine behind a local mirror or proxy makes them from there too): the first
# URIs: of /etc/apt/sources.list.d/*.sources (deb822), else the first deb line of
# /etc/apt/sources.list (its [options] skipped). $ARCUV_APT_SOURCES names another
# folder to read them from (the tests of this function).
debian_mirror() {
  local etc=${ARCUV_APT_SOURCES:-/etc/apt} uri f
  for f in "$etc"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(sed -n 's/^[[:space:]]*URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' "$f" | head -n 1)
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  if [ -f "$etc/sources.list" ]; then
    uri=$(sed -n -e 's/^[[:space:]]*deb[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]*\)\{0,1\}\([^[:space:]]*\).*/\2/p' \
      "$etc/sources.list" | head -n 1)
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  fi
  echo "error: no Debian mirror in $etc/sources.list.d/*.sources (URIs:) or $etc/sources.list (deb);" \
    "the Debian roots are made from the mirror this machine's apt uses: add one there" >&2
  return 1
}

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
  local mirror
  mirror=$(debian_mirror) || return 1
  rm -rf "$dir.new"
  echo "making the Debian $suite ($arch) root $dir from $mirror: $packages" >&2
  # Releases past their Valid-Until (sid's, on some mirrors) are still what we want.
  mmdebstrap --quiet --variant=apt --arch="$arch" --aptopt='Acquire::Check-Valid-Until "false"' \
    --include="$packages" "$@" "$suite" "$dir.new" "$mirror" >"$ROOTS/$name.log" 2>&1 \
    || { tail -20 "$ROOTS/$name.log" >&2; echo "error: mmdebstrap $suite failed (log: $ROOTS/$name.log)" >&2; return 1; }
  echo "$recipe" >"$dir.new/.arcuv-root"
  rm -rf "$dir"
  mv "$dir.new" "$dir"
  echo "$dir"
}

# emulated_root WHEEL_PLATFORM: prints the Debian bookworm root of another machine's
# architecture that the emulated suites run their Python and Blender from (Debian's
# python3, venv, pip, NumPy and Blender), made first if missing (root only). Without a
# binfmt handler no foreign program runs by itself, so the root is only unpacked
# (--variant=extract: no maintainer scripts, which are that architecture's programs) and
# its programs are run as `qemu-<machine> -L ROOT ROOT/usr/bin/...`, qemu-user finding
# the root's files first. The one thing those scripts would set up that the suites need
# is BLAS and LAPACK (for NumPy and Blender), which Debian reaches through
# update-alternatives links: the extract hook makes them (mmdebstrap runs no customize
# hook for this variant).
emulated_root() {
  local arch triplet hook
  case $1 in
    linux_aarch64) arch=arm64 triplet=aarch64-linux-gnu ;;
    *) echo "error: no Debian architecture known for the wheel platform '$1'" >&2; return 2 ;;
  esac
  hook='for l in blas/libblas.so.3 lapack/liblapack.so.3; do ln -sfn "$l" "$1/usr/lib/'$triplet'/${l#*/}"; done'
  debian_root "bookworm-$arch" bookworm "$arch" python3,python3-venv,python3-pip,python3-numpy,blender \
    --variant=extract --extract-hook="$hook"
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

# in_fresh_root BASE COMMAND ...: runs a command, as in_root does, in a throwaway copy of
# the root BASE (an overlay on it, or a copy where no overlay can be mounted), so that
# every run starts from the same clean root and leaves it so.
in_fresh_root() {
  local base=$1 tmp status=0
  shift
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-root.XXXXXX")
  mkdir -p "$tmp/upper" "$tmp/work" "$tmp/root"
  unshare --mount --propagation private -- bash -euc '
    base=$1 tmp=$2
    source "$3/scripts/common.sh"
    shift 3
    if ! mount -t overlay overlay -o "lowerdir=$base,upperdir=$tmp/upper,workdir=$tmp/work" "$tmp/root" 2>/dev/null; then
      cp -a "$base/." "$tmp/root/"
    fi
    in_root "$tmp/root" "$@"' sh "$base" "$tmp" "$ROOT" "$@" || status=$?
  rm -rf "$tmp"
  return $status
}

# The Blenders the add-on is tested on, one generation a row: name, the Debian suite whose
# Blender it is (- for this machine's own, /usr/bin/blender; the others run in roots), and
# the package it installs: the legacy add-on zip before 4.2, the extension from 4.2.
BLENDER_TABLE=(
  "host    -       legacy"
  "trixie  trixie  extension"
  "sid     sid     extension"
)
BLENDERS=()
for row in "${BLENDER_TABLE[@]}"; do
  read -r name _ <<<"$row"
  BLENDERS+=("$name")
done
NEWEST_BLENDER=${BLENDERS[-1]}  # the one that builds and validates the extensions
# What a root holds: Debian's Blender, Xvfb for the window tests, and NumPy, which the
# add-on reads the mesh with (Debian's blender does not depend on python3-numpy; the
# Blender guide tells its users to install it).
BLENDER_ROOT_PACKAGES=blender,xvfb,xauth,python3-numpy

# blender_field GENERATION FIELD: a generation's suite or package.
blender_field() {
  local row name suite package
  for row in "${BLENDER_TABLE[@]}"; do
    read -r name suite package <<<"$row"
    if [ "$name" = "$1" ]; then
      echo "${!2}"
      return 0
    fi
  done
  echo "error: no Blender generation named '$1' (known: ${BLENDERS[*]})" >&2
  return 1
}

# blender_root GENERATION: prints the root holding that generation's Blender (making it
# first if missing), or nothing for the host's.
blender_root() {
  local suite
  suite=$(blender_field "$1" suite) || return 1
  [ "$suite" = - ] || debian_root "$1-blender" "$suite" amd64 "$BLENDER_ROOT_PACKAGES"
}

# addon_for GENERATION LINUX_TREE WINDOWS_TREE OUT: packs the add-on into OUT as that
# generation installs it (the legacy zip, or the extension) and prints the zip to install
# on Linux.
addon_for() {
  local package
  package=$(blender_field "$1" package) || return 1
  if [ "$package" = legacy ]; then
    bash "$ROOT/scripts/addon.sh" "$2" "$3" "$4"
  else
    bash "$ROOT/scripts/addon.sh" --extension "$2" "$3" "$4" | grep -- '-linux_x64\.zip$'
  fi
}

# in_blender ROOT COMMAND ...: runs a command beside a generation's Blender: in ROOT, or
# here when ROOT is empty (the host's).
in_blender() {
  local dir=$1
  shift
  if [ -n "$dir" ]; then in_root "$dir" "$@"; else "$@"; fi
}

# blender_version ROOT: that Blender's version line, "Blender 5.2.2 LTS".
blender_version() { in_blender "$1" blender --version 2>/dev/null | sed -n '1{/^Blender /p;}'; }

# blender_roots: makes every generation's root that is missing (side by side, about a
# minute each; later runs find them made) and prints the Blenders tested.
blender_roots() {
  local g pid pids=()
  for g in "${BLENDERS[@]}"; do
    blender_root "$g" >/dev/null & pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || { echo "error: a Debian root for Blender could not be made (message above)" >&2; return 1; }
  done
  echo "Blender generations tested:"
  for g in "${BLENDERS[@]}"; do
    echo "  $g: $(blender_version "$(blender_root "$g")"), the add-on as $(blender_field "$g" package)"
  done
}

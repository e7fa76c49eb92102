# Shared by the scripts: the four build trees and how each is configured.
# Sourced, not run.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ARCUV_BUILD_DIR:-$ROOT/build}
# The four binaries, then the x86-64 library and suite again under sanitizers.
BINARIES=(linux-x64 linux-x86 windows-x64 windows-x86)
TARGETS=("${BINARIES[@]}" linux-x64-asan linux-x64-tsan)

toolchain_of() {
  case $1 in
    linux-x64|linux-x64-*) echo "" ;;
    linux-x86) echo "$ROOT/cmake/toolchain-linux-i386.cmake" ;;
    windows-x64) echo "$ROOT/cmake/toolchain-mingw-x64.cmake" ;;
    windows-x86) echo "$ROOT/cmake/toolchain-mingw-x86.cmake" ;;
  esac
}

# Extra configure arguments of a tree.
options_of() {
  case $1 in
    linux-x64-asan) echo "-DARCUV_SANITIZE=address,undefined" ;;
    linux-x64-tsan) echo "-DARCUV_SANITIZE=thread" ;;
  esac
}

library_of() {
  case $1 in
    linux-x64|linux-x64-*) echo libarcuv64.so ;;
    linux-x86) echo libarcuv32.so ;;
    windows-x64) echo arcuv64.dll ;;
    windows-x86) echo arcuv32.dll ;;
  esac
}

is_windows() { [[ $1 == windows-* ]]; }

# Wine keeps its prefix inside the build tree and says nothing unless asked.
wine_env() {
  export WINEPREFIX="$BUILD/$1/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
}

# build_all [TARGET ...]: configure and build the named trees (default: all four).
build_all() {
  local i=0 tc
  local want=("$@")
  [ ${#want[@]} -gt 0 ] || want=("${TARGETS[@]}")
  for t in "${want[@]}"; do
    i=$((i + 1))
    echo "[$i/${#want[@]}] $t: configure and build in build/$t"
    tc=$(toolchain_of "$t")
    cmake -S "$ROOT" -B "$BUILD/$t" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      ${tc:+-DCMAKE_TOOLCHAIN_FILE="$tc"} $(options_of "$t") >"$BUILD/$t.configure.log" 2>&1 \
      || { cat "$BUILD/$t.configure.log"; echo "error: configuring $t failed (log above)" >&2; return 1; }
    cmake --build "$BUILD/$t" --parallel \
      || { echo "error: building $t failed (compiler output above)" >&2; return 1; }
  done
}

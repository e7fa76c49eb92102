#!/usr/bin/env bash
# Installs the Debian packages a command needs, when any is missing.
#   setup.sh [all|run|quick|package|bench|fuzz|web]      default: all (what scripts/test.sh needs)
# As root it runs apt-get; otherwise it prints the exact line to run.
set -euo pipefail
source "$(dirname "$0")/common.sh"
# Every probe looks at the system, never at the checkout: from the root folder, a
# relative PATH entry or Python's current-folder import (the checkout's build/ imports
# as a namespace package "build") finds nothing of ours.
cd /

need=()
have() { command -v "$1" >/dev/null 2>&1; }
base() {
  have cmake || need+=(cmake)
  have ninja || need+=(ninja-build)
  have g++ || need+=(g++)
  have readelf || need+=(binutils)
  have pkg-config || need+=(pkg-config)
  have python3 || need+=(python3)
}
# The i386, Windows and arm64 builds, Wine to run the Windows ones and qemu-user the arm64 one.
cross() {
  # The versioned multilib compilers, not the g++-multilib metapackage: that one conflicts
  # with every Debian cross gcc (the linux-arm64 tree's), and its only other gift, the
  # /usr/include/asm link, the i386 kernel headers give as well.
  printf '#include <cerrno>\nint main() {}\n' | g++ -m32 -x c++ -o /dev/null - >/dev/null 2>&1 \
    || need+=(gcc-12-multilib g++-12-multilib linux-libc-dev:i386)
  have x86_64-w64-mingw32-g++ || need+=(g++-mingw-w64-x86-64)
  have i686-w64-mingw32-g++ || need+=(g++-mingw-w64-i686)
  have wine || need+=(wine)
  have wine64 || [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
  have aarch64-linux-gnu-g++ || need+=(g++-aarch64-linux-gnu)
  have qemu-aarch64 || need+=(qemu-user)
}
# The Python package's wheel, virtual environment, NumPy and mypy checks (Debian's python3).
python_tools() {
  local m
  for m in "${PYTHON_PACKAGES[@]}"; do
    # -I: isolated, so neither the folder nor PYTHONPATH nor the user's site counts.
    /usr/bin/python3 -I -c "import ${m%%:*}" >/dev/null 2>&1 || need+=("${m#*:}")
  done
  have twine || need+=(twine)  # twine check: the wheels' metadata as the Package Index reads it
  have doxygen || need+=(doxygen)  # the API reference's C++ page (Doxygen's XML, read by Breathe)
}
blender_tools() {
  have blender || need+=(blender)
  have xvfb-run || need+=(xvfb xauth)
  # The update test's network namespace, holding only loopback, brought up with ip.
  have ip || [ -x /usr/sbin/ip ] || [ -x /sbin/ip ] || need+=(iproute2)
  debian_roots
}
# Newer Blenders come from newer Debian suites, in roots that mmdebstrap makes; the
# extension packages are built by one of them.
debian_roots() {
  have mmdebstrap || need+=(mmdebstrap)
  have unshare || need+=(util-linux)
}
sanitizers() {
  have clang++ || need+=(clang)
  compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null || need+=(libclang-rt-dev)
}
# The WebAssembly build, its npm package, the playground's browser test and the
# declarations' check.
web_tools() {
  have em++ || need+=(emscripten)
  have wasm-ld || have wasm-ld-14 || need+=(lld)
  have node || need+=(nodejs)
  have npm || need+=(npm)
  have chromium || need+=(chromium)
  have tsc || need+=(node-typescript)  # the declarations' check (tsc --strict)
}
# The Debian packages: the source package made (dpkg-source) and built in Debian roots
# made by mmdebstrap, checked (lintian), put in a signed apt repository (apt-ftparchive,
# gpg) and served to a root on 127.0.0.1 (python3's http.server, iproute2's ip).
debian_tools() {
  have dpkg-source || need+=(dpkg-dev)
  have lintian || need+=(lintian)
  have apt-ftparchive || need+=(apt-utils)
  have gpg || need+=(gpg)
  have gpgv || need+=(gpgv)
  have ip || [ -x /usr/sbin/ip ] || [ -x /sbin/ip ] || need+=(iproute2)
  debian_roots
}
# The OBJ files of the assets suite: Debian's test models and game assets (Minetest mods,
# with the server the alternative of their dependency names, so no game client comes).
corpus_models() {
  local p
  for p in assimp-testmodels minetest-server minetest-mod-homedecor minetest-mod-3d-armor minetest-mod-pipeworks; do
    dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
  done
}
bench_tools() { [ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev); }

case ${1:-all} in
  all) base; cross; python_tools; blender_tools; sanitizers; bench_tools; web_tools; debian_tools; corpus_models ;;
  run) base; cross ;;
  quick) base; python_tools; blender_tools; corpus_models ;;
  bench) base; cross; python_tools; blender_tools; bench_tools ;;
  package) base; cross; python_tools; web_tools; debian_tools ;;
  web) base; web_tools ;;
  fuzz) base; sanitizers ;;
  *) echo "setup: unknown profile '$1' (all, run, quick, package, bench, fuzz, web)" >&2; exit 2 ;;
esac

# One module's package may be named twice (venv and ensurepip are both python3-venv).
mapfile -t need < <(printf '%s\n' ${need[@]+"${need[@]}"} | awk 'NF && !seen[$0]++')
if [ ${#need[@]} -eq 0 ]; then
  echo "setup: all tools present"
  exit 0
fi

echo "setup: missing packages: ${need[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: run as root, or install them yourself:" >&2
  echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y ${need[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
case " ${need[*]} " in *":i386 "*) dpkg --add-architecture i386 ;; esac
echo "setup: apt-get update"
apt-get update -q
echo "setup: apt-get install ${need[*]}"
apt-get install -y -q "${need[@]}"
echo "setup: done"

#!/usr/bin/env bash
# Installs the toolchains arcuv builds with (Debian packages), when any is missing.
set -euo pipefail

need=()
have() { command -v "$1" >/dev/null 2>&1; }
have cmake || need+=(cmake)
have ninja || need+=(ninja-build)
have g++ || need+=(g++)
echo 'int main() {}' | g++ -m32 -x c++ -o /dev/null - >/dev/null 2>&1 || need+=(g++-multilib)
have x86_64-w64-mingw32-g++ || need+=(g++-mingw-w64-x86-64)
have i686-w64-mingw32-g++ || need+=(g++-mingw-w64-i686)
have wine || need+=(wine)
have wine64 || [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
have readelf || need+=(binutils)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
have clang++ || need+=(clang)
have pkg-config || need+=(pkg-config)
have python3 || need+=(python3)
have blender || need+=(blender)
have xvfb-run || need+=(xvfb xauth)
# The Python package's wheel, virtual environment, NumPy and mypy checks use Debian's python3.
for m in numpy:python3-numpy build:python3-build setuptools:python3-setuptools wheel:python3-wheel \
         mypy:python3-mypy ensurepip:python3-venv; do
  /usr/bin/python3 -c "import ${m%%:*}" >/dev/null 2>&1 || need+=("${m#*:}")
done
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null || need+=(libclang-rt-dev)

if [ ${#need[@]} -eq 0 ]; then
  echo "setup: all toolchains present"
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

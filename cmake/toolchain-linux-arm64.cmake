# Linux arm64 (aarch64), cross-compiled with Debian's clang against Debian's arm64 cross
# C and C++ libraries (libstdc++-12-dev-arm64-cross, binutils-aarch64-linux-gnu). Debian's
# g++-aarch64-linux-gnu cannot be installed beside g++-multilib, which the i386 build needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
# Installs go to lib/aarch64-linux-gnu, Debian's multiarch folder, as on the other Linux builds.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests run under qemu-user, named here: a machine need not have a binfmt handler for it.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

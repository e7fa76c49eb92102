# WebAssembly with Debian's Emscripten (emscripten, lld): the fifth binary, arcuv.wasm,
# and the test harness as a Node program that loads it by path.
find_program(ARCUV_EMCC emcc)
if(NOT ARCUV_EMCC)
  message(FATAL_ERROR "emcc not found: install Debian's emscripten (scripts/setup.sh does)")
endif()
# Debian's emcc is a wrapper script; Emscripten's own platform file sits beside the real one.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE ARCUV_EMSCRIPTEN_ROOT
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${ARCUV_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "em-config EMSCRIPTEN_ROOT names no Emscripten with a CMake platform file ('${ARCUV_EMSCRIPTEN_ROOT}')")
endif()
include("${ARCUV_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
# The harness runs in Node, as ctest's emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR node)
# Emscripten's JavaScript passes need Debian's node-acorn, which a Node other than
# Debian's finds only through NODE_PATH.
if(EXISTS /usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

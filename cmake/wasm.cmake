# The fifth binary, arcuv.wasm (included by CMakeLists.txt for the Emscripten toolchain):
# a standalone module with no imports that exports its memory and the functions arcuv.def
# names, under those UTF-8 names. The sources compile with the flags of every build;
# wasm-ld links them alone, with Emscripten's C library (musl) for the float routines, so
# nothing of Emscripten's JavaScript runtime is in the module.
add_library(arcuv_objects OBJECT ${ARCUV_SOURCES})
target_include_directories(arcuv_objects PRIVATE
  ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include)
target_compile_options(arcuv_objects PRIVATE
  ${ARCUV_FP_FLAGS} ${ARCUV_LIBM_FLAGS} ${ARCUV_WARNINGS} -fno-exceptions -fno-rtti)

find_program(ARCUV_WASM_LD NAMES wasm-ld wasm-ld-16 wasm-ld-15 wasm-ld-14)
if(NOT ARCUV_WASM_LD)
  message(FATAL_ERROR "wasm-ld not found: install Debian's lld (scripts/setup.sh does)")
endif()
execute_process(COMMAND em-config CACHE OUTPUT_VARIABLE emscripten_cache OUTPUT_STRIP_TRAILING_WHITESPACE)
set(ARCUV_WASM_LIBS ${emscripten_cache}/sysroot/lib/wasm32-emscripten)

# The export flags, from the export table, as a response file.
set(exports ${CMAKE_CURRENT_BINARY_DIR}/arcuv.exports)
add_custom_command(OUTPUT ${exports}
  COMMAND ${CMAKE_COMMAND} -DDEF=${ARCUV_DEF} -DOUT=${exports} -DFORMAT=wasm-ld
          -P ${PROJECT_SOURCE_DIR}/cmake/def_to_version_script.cmake
  DEPENDS ${ARCUV_DEF} ${PROJECT_SOURCE_DIR}/cmake/def_to_version_script.cmake
  COMMENT "Generating the export flags from arcuv.def")
set(ARCUV_LIBRARY_FILE ${PROJECT_BINARY_DIR}/arcuv.wasm)
add_custom_command(OUTPUT ${ARCUV_LIBRARY_FILE}
  COMMAND ${ARCUV_WASM_LD} --no-entry --strip-all @${exports} $<TARGET_OBJECTS:arcuv_objects>
          -L${ARCUV_WASM_LIBS} -lc -lcompiler_rt -o ${ARCUV_LIBRARY_FILE}
  DEPENDS arcuv_objects $<TARGET_OBJECTS:arcuv_objects> ${exports}
  COMMAND_EXPAND_LISTS
  COMMENT "Linking arcuv.wasm")
add_custom_target(arcuv ALL DEPENDS ${ARCUV_LIBRARY_FILE})
arcuv_tree_facts(LIBRARY arcuv.wasm)

if(BUILD_TESTING)
  enable_testing()
  add_subdirectory(tests)
endif()

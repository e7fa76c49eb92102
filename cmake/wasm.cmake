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

# arcuvbatch.wasm, the layout helper for the npm package, as the native helper is for the
# Python binding: python/batch/arcuv_batch.cpp compiled unchanged, with the headers'
# layouts, and the exports it calls imported from arcuv.wasm (web/batch/). It imports
# arcuv.wasm's memory and keeps no data in it (no stack either: the host places that
# through the exported __stack_pointer, a mutable global), so arcuv.wasm stays exactly
# the nine exports of arcuv.def. It links no C library: its copies are bulk memory's
# memory.copy. The functions arcuv_batch.cpp marks ARCUV_BATCH_API are exported, and only
# they (everything else is hidden): a layout added to the helper needs no line here.
add_library(arcuv_batch_objects OBJECT ${PROJECT_SOURCE_DIR}/python/batch/arcuv_batch.cpp
  ${PROJECT_SOURCE_DIR}/web/batch/arcuv_batch_wasm.cpp)
target_include_directories(arcuv_batch_objects PRIVATE
  ${PROJECT_SOURCE_DIR}/python/batch ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include)
# The loader's WebAssembly branch: the borrowed Library loads and closes nothing, so no
# dlopen or dlclose is linked in.
target_compile_definitions(arcuv_batch_objects PRIVATE ARCUV_LOADER_WASM_HOST)
target_compile_options(arcuv_batch_objects PRIVATE
  ${ARCUV_FP_FLAGS} ${ARCUV_LIBM_FLAGS} ${ARCUV_WARNINGS} -fno-exceptions -fno-rtti -fvisibility=hidden
  -mmutable-globals -mbulk-memory)
set(ARCUV_BATCH_FILE ${PROJECT_BINARY_DIR}/arcuvbatch.wasm)
add_custom_command(OUTPUT ${ARCUV_BATCH_FILE}
  COMMAND ${ARCUV_WASM_LD} --no-entry --strip-all --export-dynamic --import-memory --global-base=0
          -z stack-size=0 --export=__stack_pointer $<TARGET_OBJECTS:arcuv_batch_objects> -o ${ARCUV_BATCH_FILE}
  DEPENDS arcuv_batch_objects $<TARGET_OBJECTS:arcuv_batch_objects>
  COMMAND_EXPAND_LISTS
  COMMENT "Linking arcuvbatch.wasm")
add_custom_target(arcuv_batch ALL DEPENDS ${ARCUV_BATCH_FILE})
arcuv_tree_facts(LIBRARY arcuv.wasm BATCH arcuvbatch.wasm)

if(BUILD_TESTING)
  enable_testing()
  add_subdirectory(tests)
endif()

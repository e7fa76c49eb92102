# The wasm tree's tests (included by tests/CMakeLists.txt): the harness as a Node program
# that loads arcuv.wasm by path through the loader's WebAssembly hooks (host.cpp and
# shims.js) and runs the suites that apply there, against the model; then the web build
# as its users meet it (web/tests/run.sh), held to the native command line of the tree
# named by ARCUV_BESIDE_web.
target_sources(arcuv_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/host.cpp)
target_compile_definitions(arcuv_tests PRIVATE ARCUV_LOADER_WASM_HOST)
target_link_options(arcuv_tests PRIVATE --js-library ${CMAKE_CURRENT_LIST_DIR}/shims.js -sENVIRONMENT=node
  -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sSINGLE_FILE=1)
set_property(TARGET arcuv_tests APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/shims.js)
foreach(suite ${suites})
  add_test(NAME ${suite} COMMAND arcuv_tests ${ARCUV_LIBRARY_FILE} ${ARCUV_DEF} ${suite})
endforeach()
arcuv_limit(${ARCUV_LIMIT_LIBRARY} ${suites})
set_property(TEST arc_cases APPEND PROPERTY ENVIRONMENT "${arc_cases_env}")
set_property(TEST circle_cases APPEND PROPERTY ENVIRONMENT "${circle_cases_env}")
set_property(TEST grid_cases APPEND PROPERTY ENVIRONMENT "${grid_cases_env}")
set_property(TEST follow_cases APPEND PROPERTY ENVIRONMENT "${follow_cases_env}")

arcuv_beside(web "a native build tree whose command line the web results are held to")
if(ARCUV_BESIDE_web)
  add_test(NAME web COMMAND bash ${PROJECT_SOURCE_DIR}/web/tests/run.sh ${CMAKE_BINARY_DIR} ${ARCUV_BESIDE_web})
  # The examples of the pages that need the npm package (the web guide), run in Node with
  # the package packed from this tree and installed into each page's folder, their shown
  # output compared; the native tree's docs suite runs the others.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME docs-web COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/docs/check_docs.py
                                 ${PROJECT_SOURCE_DIR} ${ARCUV_BESIDE_web} --npm ${CMAKE_BINARY_DIR})
  arcuv_limit(${ARCUV_LIMIT_PROCESSES} web docs-web)
endif()

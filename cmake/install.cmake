# Installing a build: headers, the library (lib/ on Linux; bin/ with the import library
# in lib/ on Windows), the export table, the command-line host, a CMake package with
# imported targets, a pkg-config file, the README and the licence; a release archive
# packs the same layout (scripts/archive.sh).
if(ARCUV_SANITIZE)
  return()  # sanitizer trees are for testing only
endif()

include(CMakePackageConfigHelpers)

install(TARGETS arcuv arcuv_headers EXPORT arcuvTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND ARCUV_BITS EQUAL 32)
  # Beside a 64-bit install in the same prefix, the i386 command line is arcuv32.
  install(PROGRAMS $<TARGET_FILE:arcuv_cli> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME arcuv32)
else()
  install(TARGETS arcuv_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES include/arcuv.h include/arcuv_loader.h include/arcuv_loader.hpp include/arcuv_arc_layout.hpp
              include/arcuv_circle_layout.hpp include/arcuv_smooth_closed.hpp include/arcuv_grid_layout.hpp
              ${PROJECT_BINARY_DIR}/include/arcuv_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${ARCUV_DEF} DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/arcuv)
install(EXPORT arcuvTargets NAMESPACE arcuv:: DESTINATION ${config_dir})
configure_package_config_file(cmake/arcuvConfig.cmake.in ${PROJECT_BINARY_DIR}/arcuvConfig.cmake
  INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/arcuvConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/arcuvConfig.cmake ${PROJECT_BINARY_DIR}/arcuvConfigVersion.cmake
        DESTINATION ${config_dir})

# pkg-config: the prefix is found from the .pc file's own place, so an installed tree or
# an unpacked archive can be moved anywhere.
file(RELATIVE_PATH ARCUV_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/arcuv.pc.in ${PROJECT_BINARY_DIR}/arcuv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/arcuv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Release archives (arcuv-<version>-<platform>.tar.gz on Linux, .zip on Windows) are this
# install, packed to the same bytes on every run by scripts/archive.sh.

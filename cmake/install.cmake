# Installation, the exported CMake package, the pkg-config files, the manual
# page and the Debian packages: one install, which `cmake --install` and
# CPack both use. Each file belongs to the component of the Debian package
# that holds it (debian.cmake):
#
#   bin/tqplayer                              the player                     blocks
#   lib/libtq_engine.so.1*                    the engine library             runtime
#   lib/libtq_engine.so                       the link a build links with    development
#   lib/tq_engine/plugins/                    plug-in modules                blocks
#                                             (libcontroller_blocks.so)
#   include/tq_engine/plugin/engine/          what a plug-in includes        development
#   include/tq_engine/host/engine/            what a host adds to it         development
#   lib/cmake/TQEngine/                       find_package(TQEngine CONFIG)  development
#   lib/pkgconfig/tq-engine-plugin.pc, tq-engine-host.pc                     development
#   share/tq_engine/plugin_exports.map        a plug-in's exported symbols   development
#   share/doc/controller-blocks/              README, docs, examples         blocks
#                                             (examples/sdk too)
#   share/man/man1/tqplayer.1.gz              the player's manual page       blocks
#   share/doc/<package>/copyright, changelog.gz                              each
#
# Installed binaries find the engine library relative to themselves ($ORIGIN),
# so an install can be moved, or unpacked anywhere, and still runs.
include(CMakePackageConfigHelpers)
# What names no component goes with the plug-in and the player.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME blocks)

set(TQ_INSTALL_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/tq_engine/plugins)
set(TQ_INSTALL_PLUGIN_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tq_engine/plugin)
set(TQ_INSTALL_HOST_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tq_engine/host)
set(TQ_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TQEngine)
set(TQ_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tq_engine)

# Search paths from each installed binary to the library directory.
file(RELATIVE_PATH TQ_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH TQ_PLUGIN_TO_LIB /${TQ_INSTALL_PLUGIN_DIR} /${CMAKE_INSTALL_LIBDIR})
string(REGEX REPLACE "/$" "" TQ_PLUGIN_TO_LIB "${TQ_PLUGIN_TO_LIB}")
string(REGEX REPLACE "/$" "" TQ_BIN_TO_LIB "${TQ_BIN_TO_LIB}")
set_target_properties(tqplayer PROPERTIES INSTALL_RPATH "$ORIGIN/${TQ_BIN_TO_LIB}")
set_target_properties(controller_blocks PROPERTIES INSTALL_RPATH "$ORIGIN/${TQ_PLUGIN_TO_LIB}")
set_target_properties(tq_engine PROPERTIES VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME engine)

# What a plug-in builds against, and what a host builds against.
add_library(tq_plugin_sdk INTERFACE)
target_link_libraries(tq_plugin_sdk INTERFACE tq_engine)
add_library(tq_host_sdk INTERFACE)
target_include_directories(tq_host_sdk INTERFACE
  $<BUILD_INTERFACE:${TQ_STAGED_INCLUDE_DIR}/host>
  $<INSTALL_INTERFACE:${TQ_INSTALL_HOST_INCLUDE_DIR}>)
target_link_libraries(tq_host_sdk INTERFACE tq_engine)
set_target_properties(tq_plugin_sdk PROPERTIES EXPORT_NAME plugin)
set_target_properties(tq_host_sdk PROPERTIES EXPORT_NAME host)

install(TARGETS tq_engine tq_plugin_sdk tq_host_sdk EXPORT TQEngineTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS tqplayer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT blocks)
install(TARGETS controller_blocks LIBRARY DESTINATION ${TQ_INSTALL_PLUGIN_DIR} COMPONENT blocks)
install(FILES ${TQ_PLUGIN_HEADERS} DESTINATION ${TQ_INSTALL_PLUGIN_INCLUDE_DIR}/engine
  COMPONENT development)
if(TQ_HOST_HEADERS)
  install(FILES ${TQ_HOST_HEADERS} DESTINATION ${TQ_INSTALL_HOST_INCLUDE_DIR}/engine
    COMPONENT development)
endif()
# The symbols a plug-in module exports, for plug-ins built against the SDK.
install(FILES frame/exports.map DESTINATION ${TQ_INSTALL_DATA_DIR} RENAME plugin_exports.map
  COMPONENT development)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT blocks)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT blocks)
install(DIRECTORY examples DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT blocks)

# --- find_package(TQEngine CONFIG): TQEngine::engine, TQEngine::plugin,
# TQEngine::host, tq_add_plugin(), and where plug-ins and the player live.
install(EXPORT TQEngineTargets NAMESPACE TQEngine:: DESTINATION ${TQ_INSTALL_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/TQEngineConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TQEngineConfig.cmake
  INSTALL_DESTINATION ${TQ_INSTALL_CMAKE_DIR}
  PATH_VARS TQ_INSTALL_PLUGIN_DIR TQ_INSTALL_DATA_DIR CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TQEngineConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TQEngineConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TQEngineConfigVersion.cmake DESTINATION ${TQ_INSTALL_CMAKE_DIR}
  COMPONENT development)

# --- pkg-config, relative to the .pc file so that the install can move.
file(RELATIVE_PATH TQ_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TQ_PC_TO_PREFIX "${TQ_PC_TO_PREFIX}")
foreach(pc tq-engine-plugin tq-engine-host)
  configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()

# --- The Debian packages and their documents, and the manual page.
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manpage.cmake)

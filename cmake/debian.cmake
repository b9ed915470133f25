# The Debian packages, made by CPack from the same install under /usr, split
# the way Debian splits a library (`make package` builds them from the
# release build of the `package` preset):
#
#   libtq-engine1        the engine library, named after its soname
#                        (libtq_engine.so.1), with a shlibs file (what links
#                        the library depends on this package) and the
#                        ldconfig trigger
#   libtq-engine-dev     the SDK: headers, the libtq_engine.so link, the CMake
#                        package, the pkg-config files, the plug-ins' export map
#   controller-blocks    the plug-in module, tqplayer and its manual page, the
#                        README, docs and examples
#   controller-blocks-dbg  the debug symbols of the library, the module and
#                        the player, whose packaged copies are stripped
#
# Each package holds its copyright file (machine-readable) and changelog in
# share/doc/<package>/. Packages of one version depend on each other exactly.
#
# lintian (tests/sdk/package_test.sh --lintian, which CI runs) finds no
# error in the packages, and these warnings, which are left on purpose:
#
#   libtq-engine-dev: pkg-config-unavailable-for-cross-compilation, for
#     tq-engine-plugin.pc and tq-engine-host.pc. The packages keep the
#     install's layout, lib/ rather than Debian's per-architecture
#     lib/x86_64-linux-gnu/, which the SDK's users and tests rely on
#     (lib/pkgconfig, lib/cmake/TQEngine, lib/tq_engine/plugins), and
#     pkg-config's cross-compiling wrapper does not look in /usr/lib/pkgconfig.
#     A native build finds them, and cross-compiling the SDK is not supported.
#
# Two things CPack would do are done otherwise. Its debug symbol packages
# (CPACK_DEBIAN_DEBUGINFO_PACKAGE) have md5sums that name the staging
# directory and no copyright file, so the debug symbols are split off by
# debian/split_debug_symbols.cmake into a component of their own. And for a
# library in /usr/lib it writes a postinst and a postrm that call ldconfig,
# which the trigger does in Debian: debian/drop_ldconfig_scripts.cmake takes
# them out of libtq-engine1 again.

# The Maintainer of every package, and the contact of the copyright file and
# the changelog's signature. Packagers set their own.
set(TQ_PACKAGE_MAINTAINER "Controller Blocks Team <controller-blocks@example.org>" CACHE STRING
  "Maintainer of the Debian packages: Name <address>")

set(TQ_RUNTIME_PACKAGE libtq-engine${PROJECT_VERSION_MAJOR})
set(TQ_DEV_PACKAGE libtq-engine-dev)
set(TQ_BLOCKS_PACKAGE controller-blocks)
set(TQ_DEBUG_PACKAGE controller-blocks-dbg)
set(TQ_DEBIAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/debian)

# --- The changelog (cmake/debian/changelog.in, one entry a release, newest
# first) and the copyright file, in every package's documentation directory.
# A package of this version is native (no Debian revision), so its
# changelog is share/doc/<package>/changelog.gz.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${TQ_DEBIAN_DIR}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${TQ_DEBIAN_DIR}/copyright @ONLY)
find_program(TQ_GZIP gzip REQUIRED)
execute_process(COMMAND ${TQ_GZIP} -9 -n -c ${TQ_DEBIAN_DIR}/changelog
  OUTPUT_FILE ${TQ_DEBIAN_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
# The latest entry names the release and dates it: the manual page carries
# that date.
file(STRINGS ${TQ_DEBIAN_DIR}/changelog TQ_CHANGELOG_TOP LIMIT_COUNT 1)
string(REGEX REPLACE "^[^ ]+ \\(([^)]+)\\).*" "\\1" TQ_CHANGELOG_VERSION "${TQ_CHANGELOG_TOP}")
if(NOT TQ_CHANGELOG_VERSION STREQUAL PROJECT_VERSION)
  message(WARNING "cmake/debian/changelog.in has no entry for ${PROJECT_VERSION} on top "
    "(its latest is ${TQ_CHANGELOG_VERSION}): add one for the packages")
endif()
file(STRINGS ${TQ_DEBIAN_DIR}/changelog TQ_CHANGELOG_SIGNATURES REGEX "^ -- ")
list(GET TQ_CHANGELOG_SIGNATURES 0 TQ_CHANGELOG_SIGNATURE)
string(REGEX REPLACE "^ -- .*>  " "" TQ_RELEASE_DATE "${TQ_CHANGELOG_SIGNATURE}")
execute_process(COMMAND date -u -d "${TQ_RELEASE_DATE}" +%s
  OUTPUT_VARIABLE TQ_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

foreach(component runtime development blocks debug)
  set(only_package)
  if(component STREQUAL "runtime")
    set(package ${TQ_RUNTIME_PACKAGE})
  elseif(component STREQUAL "development")
    set(package ${TQ_DEV_PACKAGE})
  elseif(component STREQUAL "blocks")
    set(package ${TQ_BLOCKS_PACKAGE})
  else()
    # Only in the packages: the debug symbols themselves come from the
    # binaries when CPack makes the packages, and a plain install has none.
    set(package ${TQ_DEBUG_PACKAGE})
    set(only_package EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${TQ_DEBIAN_DIR}/copyright ${TQ_DEBIAN_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} ${only_package})
endforeach()

# --- What links libtq_engine.so.1 depends on the package of this version or
# later (the library keeps every symbol it has exported; tests/sdk's ABI
# test holds it to that).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/shlibs.in ${TQ_DEBIAN_DIR}/shlibs @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TQ_BLOCKS_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TQ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development blocks debug)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${TQ_BLOCKS_PACKAGE})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Dependencies on other packages' libraries from the binaries themselves
# (dpkg-shlibdeps); the engine library is this build's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_CURRENT_BINARY_DIR})
# Stripped binaries, their debug information in controller-blocks-dbg; then
# the library's package without CPack's ldconfig calls.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/split_debug_symbols.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/drop_ldconfig_scripts.cmake)
set(CPACK_TQ_DEBUG_COMPONENT debug)
set(CPACK_TQ_RUNTIME_PACKAGE ${TQ_RUNTIME_PACKAGE})
set(CPACK_TQ_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_TQ_READELF ${CMAKE_READELF})
set(TQ_EXACTLY "(= ${CPACK_PACKAGE_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${TQ_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  "${TQ_DEBIAN_DIR}/shlibs;${CMAKE_CURRENT_LIST_DIR}/debian/triggers")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "engine library that runs behavior building blocks
tq_engine is a small real-time behavior engine: objects, pins, parameters
and their text forms, prototypes, frames, messages and a console, and an
input manager that makes the input of every device backend consistent.
A host loads plug-in modules of behavior blocks and runs them frame by
frame.

This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${TQ_DEV_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The SDK's CMake package and pkg-config files name the installed player,
# which runs a plug-in's scenarios, so the player comes with them.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${TQ_RUNTIME_PACKAGE} ${TQ_EXACTLY}, ${TQ_BLOCKS_PACKAGE} ${TQ_EXACTLY}")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "g++, cmake, pkg-config")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files for the tq_engine behavior engine
What a plug-in module of behavior blocks, or a host that loads plug-ins,
builds against: the headers a block includes and those a host adds, the
libtq_engine.so link, the CMake package TQEngine (the targets
TQEngine::plugin, TQEngine::host and TQEngine::engine, and tq_add_plugin(),
which builds a module exporting only its three entry points) and the
pkg-config files tq-engine-plugin and tq-engine-host.")

set(CPACK_DEBIAN_BLOCKS_PACKAGE_NAME ${TQ_BLOCKS_PACKAGE})
set(CPACK_DEBIAN_BLOCKS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_BLOCKS_PACKAGE_DEPENDS "${TQ_RUNTIME_PACKAGE} ${TQ_EXACTLY}")
# The live window's texts are drawn in this font (a data file, which
# dpkg-shlibdeps cannot see); without it the window shows no text.
if(TARGET tq_sdl_device)
  set(CPACK_DEBIAN_BLOCKS_PACKAGE_RECOMMENDS "fonts-dejavu-core")
endif()
set(CPACK_DEBIAN_BLOCKS_PACKAGE_SUGGESTS "${TQ_DEV_PACKAGE}")
set(CPACK_DEBIAN_BLOCKS_DESCRIPTION "keyboard, mouse and joystick building blocks for tq_engine
Twelve behavior building blocks, in one plug-in module, that turn the
player's keyboard, mouse and joysticks into graph activity: outputs that
fire, parameters that carry positions, keys and typed text, and messages
sent to objects.

tqplayer loads the module as an engine does, builds a composition of
blocks from a scenario file, runs it frame by frame from scripted or live
input, prints what happens and checks what must happen; it also lists a
module's blocks and writes an HTML report of a run.

The documentation holds the block reference, the scenario format, example
scenarios, and a plug-in to build against the SDK (libtq-engine-dev).")

set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME ${TQ_DEBUG_PACKAGE})
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS
  "${TQ_RUNTIME_PACKAGE} ${TQ_EXACTLY}, ${TQ_BLOCKS_PACKAGE} ${TQ_EXACTLY}")
set(CPACK_DEBIAN_DEBUG_DESCRIPTION "debug symbols of tq_engine, the controller blocks and tqplayer
The debug information of libtq_engine.so.1 (libtq-engine1), and of the
plug-in module libcontroller_blocks.so and tqplayer (controller-blocks),
for a debugger, which finds it by each binary's build ID.")

include(CPack)

# CPack runs this on the packages it made, before it puts them in place.
# For a library in /usr/lib CPack writes a postinst and a postrm that call
# ldconfig; in Debian the ldconfig trigger (cmake/debian/triggers) does
# that, and lintian warns on the calls (maintscript-calls-ldconfig). The
# library's package needs no other maintainer script, so the two are taken
# out and the package is put together again by dpkg-deb, its files and
# md5sums as they were.
#
# From CPackConfig.cmake: CPACK_PACKAGE_FILES, CPACK_TQ_RUNTIME_PACKAGE.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb --field ${deb} Package
    OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT package STREQUAL CPACK_TQ_RUNTIME_PACKAGE)
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    set(path ${tree}/DEBIAN/${script})
    if(NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} lines)
    list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi|)$")
    if(lines)
      message(FATAL_ERROR "the ${script} of ${package} does more than call ldconfig: ${lines}")
    endif()
    file(REMOVE ${path})
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()

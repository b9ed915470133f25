# The manual page of tqplayer, written from its --help and --version by
# help2man, with the paths that the help gives in the build tree (the
# module, the examples, the scenario format) put as they are once
# installed, then gzipped as Debian installs manual pages.
# Run with cmake -P and:
#   PLAYER      the built tqplayer
#   HELP2MAN    help2man
#   GZIP        gzip
#   INCLUDE     help2man's include file: the FILES and SEE ALSO sections
#   PLUGIN_DIR  the installed plug-in directory (absolute)
#   DOCDIR      the installed documentation directory (absolute)
#   EPOCH       the date of the page, as seconds since 1970 (the release's
#               changelog entry), so that the same sources give the same page
#   OUTPUT      the page to write, NAME.1.gz
cmake_minimum_required(VERSION 3.25)
foreach(var PLAYER HELP2MAN GZIP INCLUDE PLUGIN_DIR DOCDIR OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_manpage.cmake: ${var} is not set")
  endif()
endforeach()

string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
set(environment LC_ALL=C.UTF-8 ASAN_OPTIONS=detect_leaks=0)
if(EPOCH)
  list(APPEND environment SOURCE_DATE_EPOCH=${EPOCH})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment}
          ${HELP2MAN} --no-info --section=1 --include=${INCLUDE}
          "--name=list a plug-in module of behavior blocks, or run a scenario against it"
          --output=${page} ${PLAYER}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PLAYER}: ${result}")
endif()

file(READ ${page} text)
# A module of a build directory: the installed one.
string(REGEX REPLACE "build/[A-Za-z0-9_.\\-]+/(libcontroller_blocks\\.so)" "@PLUGIN_DIR@/\\1" text "${text}")
# A scenario of the source tree's examples/: the installed copy.
string(REGEX REPLACE "([ \t\n])examples/" "\\1@DOCDIR@/examples/" text "${text}")
# A document of the source tree's docs/: the installed copy.
string(REGEX REPLACE "docs/([A-Za-z0-9_.\\-]+) in the source tree" "@DOCDIR@/\\1" text "${text}")
# In the page's text a hyphen of a path is written \- (a minus sign, which
# is what the reader types).
string(REPLACE "-" "\\-" man_plugin_dir "${PLUGIN_DIR}")
string(REPLACE "-" "\\-" man_docdir "${DOCDIR}")
# \% keeps a path from being hyphenated where the line breaks.
string(REPLACE "@PLUGIN_DIR@" "\\%${man_plugin_dir}" text "${text}")
string(REPLACE "@DOCDIR@" "\\%${man_docdir}" text "${text}")
# The help's examples are command lines, one a line: not filled into a
# paragraph.
string(REGEX REPLACE "(\n\\.SH EXAMPLES\n\\.IP\n)((tqplayer [^\n]*\n)+)" "\\1.nf\n\\2.fi\n" text "${text}")
# Left-aligned, not justified: long paths leave wide gaps in a justified line.
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.ad l\n" text "${text}")
if(text MATCHES "source tree|build/")
  message(WARNING "${page} still names a place in the source or build tree")
endif()
file(WRITE ${page} "${text}")

execute_process(COMMAND ${GZIP} -9 -n -c ${page} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page}: ${result}")
endif()

# The manual page of tqplayer, share/man/man1/tqplayer.1.gz, written at build
# time from the built player's --help and --version (help2man, which the
# setup installs; see make_manpage.cmake), with the installed paths of the
# module, the examples and the documents. Its date is that of the release's
# changelog entry (TQ_RELEASE_EPOCH, from debian.cmake).
find_program(TQ_HELP2MAN help2man REQUIRED)
find_program(TQ_GZIP gzip REQUIRED)

set(TQ_MAN_PLUGIN_DIR ${CMAKE_INSTALL_PREFIX}/${TQ_INSTALL_PLUGIN_DIR})
string(REPLACE "-" "\\-" TQ_MAN_PLUGIN_DIR "${TQ_MAN_PLUGIN_DIR}")
string(REPLACE "-" "\\-" TQ_MAN_DOCDIR "${CMAKE_INSTALL_FULL_DOCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tqplayer.h2m.in ${CMAKE_CURRENT_BINARY_DIR}/tqplayer.h2m @ONLY)

set(TQ_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/tqplayer.1.gz)
add_custom_command(OUTPUT ${TQ_MANPAGE}
  COMMAND ${CMAKE_COMMAND} -DPLAYER=$<TARGET_FILE:tqplayer> -DHELP2MAN=${TQ_HELP2MAN}
          -DGZIP=${TQ_GZIP} -DINCLUDE=${CMAKE_CURRENT_BINARY_DIR}/tqplayer.h2m
          -DPLUGIN_DIR=${CMAKE_INSTALL_PREFIX}/${TQ_INSTALL_PLUGIN_DIR}
          -DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR} -DEPOCH=${TQ_RELEASE_EPOCH} -DOUTPUT=${TQ_MANPAGE}
          -P ${CMAKE_CURRENT_LIST_DIR}/make_manpage.cmake
  DEPENDS tqplayer ${CMAKE_CURRENT_LIST_DIR}/make_manpage.cmake ${CMAKE_CURRENT_BINARY_DIR}/tqplayer.h2m
  COMMENT "Writing the manual page of tqplayer from its --help" VERBATIM)
add_custom_target(tqplayer_manpage ALL DEPENDS ${TQ_MANPAGE})
install(FILES ${TQ_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT blocks)

# CPack runs this after it installed every component into its staging
# directory and before it makes the packages: each ELF file of the packaged
# components is stripped as Debian strips (a shared object of what it does
# not need to be linked, a program of all its symbols, both of .comment and
# .note), and its debug information goes to the debug symbols' component,
# as /usr/lib/debug/.build-id/NN/REST.debug, where a debugger looks it up by
# the file's build ID; the stripped file names it in a .gnu_debuglink.
#
# From CPackConfig.cmake: CPACK_TEMPORARY_DIRECTORY (one directory a
# component), CPACK_COMPONENTS_ALL, CPACK_TQ_DEBUG_COMPONENT, CPACK_TQ_OBJCOPY,
# CPACK_TQ_READELF.
set(debug_root ${CPACK_TEMPORARY_DIRECTORY}/${CPACK_TQ_DEBUG_COMPONENT}/usr/lib/debug/.build-id)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: ${error}")
  endif()
endfunction()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  if(component STREQUAL CPACK_TQ_DEBUG_COMPONENT)
    continue()
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/${component}/*)
  foreach(file IN LISTS files)
    if(IS_SYMLINK ${file})
      continue()
    endif()
    file(READ ${file} magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    execute_process(COMMAND env LC_ALL=C ${CPACK_TQ_READELF} --wide --file-header --section-headers --notes ${file}
      OUTPUT_VARIABLE elf COMMAND_ERROR_IS_FATAL ANY)
    if(elf MATCHES "Type:[ ]+DYN \\(Shared object file\\)")
      set(strip --strip-unneeded)
    else()
      set(strip --strip-all)
    endif()
    if(elf MATCHES "\\.debug_info")
      if(NOT elf MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
        message(FATAL_ERROR "${file} has debug information but no build ID")
      endif()
      set(debug_file ${debug_root}/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
      get_filename_component(debug_dir ${debug_file} DIRECTORY)
      file(MAKE_DIRECTORY ${debug_dir})
      run(${CPACK_TQ_OBJCOPY} --only-keep-debug --compress-debug-sections ${file} ${debug_file})
      file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      run(${CPACK_TQ_OBJCOPY} ${strip} --remove-section=.comment --remove-section=.note ${file})
      run(${CPACK_TQ_OBJCOPY} --add-gnu-debuglink=${debug_file} ${file})
    else()
      run(${CPACK_TQ_OBJCOPY} ${strip} --remove-section=.comment --remove-section=.note ${file})
    endif()
  endforeach()
endforeach()

# Builds the report page's parts into the player: writes OUT, a C++ source
# that defines kReportHtml, kReportCss and kReportJs from the files in DIR.
# Run with cmake -DDIR=... -DOUT=... -P embed.cmake.
set(text "// Generated from player/report/ by embed.cmake; do not edit.\n")
foreach(pair "Html;page.html" "Css;page.css" "Js;page.js")
  list(GET pair 0 name)
  list(GET pair 1 file)
  file(READ ${DIR}/${file} content)
  string(FIND "${content}" ")tqpage\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string's end marker")
  endif()
  string(APPEND text "extern const char kReport${name}[];\n"
         "const char kReport${name}[] = R\"tqpage(${content})tqpage\";\n")
endforeach()
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)

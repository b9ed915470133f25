# Writes a C++ source that holds a text file as one constant:
#   cmake -DINPUT=docs/blocks.md -DOUTPUT=block_reference.cpp -DSYMBOL=kBlockReference
#         -P cmake/embed_text.cmake
# The text goes in as a raw string literal, so it reads back byte for byte.
file(READ "${INPUT}" text)
set(delimiter "tq_embedded_text")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter ${delimiter}")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by cmake/embed_text.cmake; do not edit.\n"
  "extern const char* const ${SYMBOL};\n"
  "const char* const ${SYMBOL} = R\"${delimiter}(${text})${delimiter}\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

#!/usr/bin/env bash
# Every installed header compiles alone, at C++17 and C++20, with g++ and
# clang (each that is on the machine), with -Wall -Wextra -Wpedantic and no
# warning: a block or host written in either standard can include it.
#
# Usage: headers_test.sh SOURCE_DIR HEADER...
set -euo pipefail
source_dir="$1"
shift
compilers=()
for c in g++ clang++; do
  if command -v "$c" >/dev/null; then compilers+=("$c"); fi
done
[ "${#compilers[@]}" -gt 0 ] || { echo "headers: no compiler found"; exit 1; }
status=0
for header in "$@"; do
  for standard in c++17 c++20; do
    for compiler in "${compilers[@]}"; do
      if ! out="$(printf '#include "%s"\n' "$header" |
        "$compiler" -std="$standard" -Wall -Wextra -Wpedantic -Werror -fsyntax-only \
          -I"$source_dir" -x c++ - 2>&1)"; then
        echo "headers: $header with $compiler -std=$standard:"
        echo "$out"
        status=1
      fi
    done
  done
done
[ "$status" -eq 0 ] && echo "headers: $# headers alone at C++17 and C++20 with ${compilers[*]}"
exit "$status"

#!/usr/bin/env bash
# clang-format over every C++ file that git tracks, with the repository's
# .clang-format. --check changes nothing and fails on any file that is not
# formatted (as CI runs it); without it the files are formatted in place.
#
# Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "format: the files above are not formatted; scripts/format.sh formats them" >&2
    exit 1
  fi
  echo "format: clean"
else
  clang-format -i "${files[@]}"
fi

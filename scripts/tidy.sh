#!/usr/bin/env bash
# clang-tidy over the whole tree with the checks of .clang-tidy (and
# tests/.clang-tidy): every source of the clang build (build/clang), and the
# fuzz drivers from the fuzz build's compile commands (build/fuzz). Any
# finding fails (the checks are warnings as errors). Only configures what is
# missing; nothing is built.
#
# Usage: scripts/tidy.sh [path regex]   (default: the whole tree)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh clang clang-tidy
jobs="$(nproc)"
root="$PWD"
only="${1:-}"

[ -f build/clang/compile_commands.json ] || cmake --preset clang >/dev/null
[ -f build/fuzz/compile_commands.json ] || cmake --preset fuzz >/dev/null

# Project sources only: not the files CMake generates in the build tree.
sources="^$root/(blocks|engine|frame|formats|player|devices|tests|bench|examples/game)/"
fuzz="^$root/fuzz/"
if [ -n "$only" ]; then
  # The paths from the tree's root that the regex matches anywhere in (it may
  # hold alternatives: 'examples/game|devices/').
  sources="^$root/(?=.*($only))${sources#"^$root/"}"
  fuzz="^$root/(?=.*($only))${fuzz#"^$root/"}"
fi

status=0
run-clang-tidy -quiet -p build/clang -j "$jobs" "$sources" || status=1
run-clang-tidy -quiet -p build/fuzz -j "$jobs" "$fuzz" || status=1
if [ "$status" -ne 0 ]; then
  echo "tidy: findings above (checks in .clang-tidy)" >&2
  exit 1
fi
echo "tidy: clean"

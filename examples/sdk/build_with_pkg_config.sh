#!/bin/sh
# The same plug-in built with pkg-config and the compiler alone:
#   PKG_CONFIG_PATH=/where/the/sdk/is/installed/lib/pkgconfig ./build_with_pkg_config.sh [OUT_DIR]
# then run its scenario with the installed player:
#   "$(pkg-config --variable=player tq-engine-plugin)" OUT_DIR/libkey_counter.so key_counter.yaml
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-.}
mkdir -p "$out"
${CXX:-c++} -std=c++17 -Wall -Wextra -fPIC -shared -fvisibility=hidden \
  $(pkg-config --cflags tq-engine-plugin) \
  "$here/key_counter.cpp" -o "$out/libkey_counter.so" \
  -Wl,--version-script="$(pkg-config --variable=exports_map tq-engine-plugin)" -Wl,--no-undefined \
  $(pkg-config --libs tq-engine-plugin)

#!/usr/bin/env bash
# The installed SDK as a plug-in writer meets it. Installs the build into a
# clean prefix, then, from that prefix only (the installed copy of
# examples/sdk, the CMake package, the pkg-config files, the player):
#   - builds the example plug-in with find_package(TQEngine CONFIG), runs its
#     scenario through the installed player (ctest of the example), installs
#     it into the plug-in directory and runs it from there;
#   - builds it again with pkg-config and the compiler alone, and runs it;
#   - builds a small host against the host-facing headers, both ways;
#   - moves the whole prefix and runs the installed blocks on an example,
#     since installed binaries find their libraries relative to themselves.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR CMAKE CTEST GENERATOR CXX [CXXFLAGS [LDFLAGS]]
# CXXFLAGS and LDFLAGS are those of the build's programs; the host is built
# with them, so that it links what the engine library was built with (a
# sanitizer's runtime, say).
set -euo pipefail
build=$1 source=$2 cmake=$3 ctest=$4 generator=$5 cxx=$6 cxxflags=${7:-} ldflags=${8:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/tq_install_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# Nothing installed points back at the build or the source tree.
for binary in "$prefix"/bin/tqplayer "$prefix"/lib/libtq_engine.so.* \
              "$prefix"/lib/tq_engine/plugins/libcontroller_blocks.so; do
  runpath=$(readelf -d "$binary" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
    "" | '$ORIGIN'*) ;;
    *) fail "$binary has the search path '$runpath'" ;;
  esac
  case "$runpath" in *"$build"* | *"$source"*) fail "$binary searches '$runpath'" ;; esac
done
if grep -rlF -e "$build" -e "$source" "$prefix/lib/cmake" "$prefix/lib/pkgconfig"; then
  fail "the package files name the build or source tree"
fi
# A plug-in sees the block-facing headers (with the named key codes) only; a
# host adds its own; the engine's internal header is no part of the SDK.
plugin_headers=$(cd "$prefix/include/tq_engine/plugin" && find . -type f | sort | tr '\n' ' ')
[ "$plugin_headers" = "./engine/block_interface.h ./engine/block_storage.h ./engine/input_manager.h ./engine/key_codes.h " ] ||
  fail "the plug-in headers are: $plugin_headers"
[ -f "$prefix/include/tq_engine/host/engine/host_interface.h" ] || fail "no host headers"
if find "$prefix" -name engine_internal.h | grep -q .; then fail "engine_internal.h is installed"; fi

player=$prefix/bin/tqplayer
example=$prefix/share/doc/controller-blocks/examples/sdk
[ -f "$example/key_counter.cpp" ] || fail "examples/sdk is not installed"
"$player" --version | grep -q "^tqplayer " || fail "the installed player gives no version"
"$player" --help | grep -qF "$(realpath "$prefix")/share/doc/controller-blocks/scenario-format.md" ||
  fail "the installed player's help does not point at the installed format description"
"$player" --list --block "Key Event" "$prefix/lib/tq_engine/plugins/libcontroller_blocks.so" |
  grep -qx 'Key Event' || fail "the installed player does not print the block reference"

# --- find_package(TQEngine CONFIG), from a copy of the installed example.
cp -r "$example" "$work/key_counter"
"$cmake" -S "$work/key_counter" -B "$work/cmake-build" -G "$generator" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug >/dev/null
"$cmake" --build "$work/cmake-build" >/dev/null
if grep -qF "$source" "$work/cmake-build/compile_commands.json"; then
  fail "the example's build reaches into the source tree"
fi
"$ctest" --test-dir "$work/cmake-build" --output-on-failure >/dev/null ||
  fail "the example's scenario fails when built with CMake"
exports=$(nm -D --defined-only "$work/cmake-build/libkey_counter.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "RegisterBehaviorDeclarations TQGetPluginInfo TQGetPluginInfoCount " ] ||
  fail "the example exports: $exports"
"$cmake" --install "$work/cmake-build" >/dev/null
installed_plugin=$prefix/lib/tq_engine/plugins/libkey_counter.so
runpath=$(readelf -d "$installed_plugin" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = '$ORIGIN/../..' ] || fail "the installed example searches '$runpath'"
"$player" "$installed_plugin" "$work/key_counter/key_counter.yaml" >/dev/null ||
  fail "the installed example's scenario fails"
"$player" --list --block "Key Counter" "$installed_plugin" | grep -q '"Count"' ||
  fail "--list --block does not show the example's block"

# --- pkg-config and the compiler alone.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion tq-engine-plugin)" = "$("$player" --version | cut -d' ' -f2)" ] ||
  fail "pkg-config and the player give different versions"
CXX=$cxx sh "$work/key_counter/build_with_pkg_config.sh" "$work/pc-build"
"$(pkg-config --variable=player tq-engine-plugin)" "$work/pc-build/libkey_counter.so" \
  "$work/key_counter/key_counter.yaml" >/dev/null ||
  fail "the example's scenario fails when built with pkg-config"
unset PKG_CONFIG_PATH

# --- a host, with find_package and with pkg-config: a context, a key name.
mkdir -p "$work/host"
cat >"$work/host/host.cpp" <<'HOST'
#include <cstring>

#include "engine/host_interface.h"

int main() {
  TQContext context;
  return std::strcmp(TQKeyName(0x39), "Space") == 0 ? 0 : 1;
}
HOST
cat >"$work/host/CMakeLists.txt" <<'HOST'
cmake_minimum_required(VERSION 3.25)
project(host LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(TQEngine CONFIG REQUIRED)
add_executable(host host.cpp)
target_link_libraries(host PRIVATE TQEngine::host)
HOST
"$cmake" -S "$work/host" -B "$work/host-build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake" --build "$work/host-build" >/dev/null
"$work/host-build/host" || fail "the host built with TQEngine::host does not run"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $cxxflags "$work/host/host.cpp" -o "$work/host/host-pc" $ldflags \
  $(pkg-config --cflags --libs tq-engine-host) -Wl,-rpath,"$(pkg-config --variable=libdir tq-engine-host)"
"$work/host/host-pc" || fail "the host built with tq-engine-host does not run"
unset PKG_CONFIG_PATH

# --- the prefix moved elsewhere still runs, with no library path set.
mv "$prefix" "$work/moved"
env -u LD_LIBRARY_PATH "$work/moved/bin/tqplayer" \
  "$work/moved/lib/tq_engine/plugins/libcontroller_blocks.so" \
  "$work/moved/share/doc/controller-blocks/examples/key_event.yaml" >/dev/null ||
  fail "the moved install does not run the key_event example"
echo "installed SDK: plug-in built with CMake and pkg-config, run by the installed player"

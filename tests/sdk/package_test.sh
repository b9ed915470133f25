#!/usr/bin/env bash
# The Debian package, made with CPack from the same install: its declared
# dependencies, its files, and an example run through the packaged player.
# By default the package is unpacked into a temporary root (dpkg -x); with
# --install (as root, as CI does on its fresh machine) it is installed with
# dpkg -i, the example is run from /usr, and the package is purged again.
# Usage: package_test.sh [--install] BUILD_DIR CPACK
set -euo pipefail
install=0
if [ "${1:-}" = "--install" ]; then install=1; shift; fi
build=$1 cpack=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/tq_package_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
deb=$(ls "$work"/controller-blocks_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libstdc++6 libyaml-cpp; do
  case "$depends" in *"$needed"*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done
if readelf -d "$build/tqplayer" | grep -q 'libSDL2'; then
  case "$depends" in *libsdl2*) ;; *) fail "Depends lacks SDL2: $depends" ;; esac
fi
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/tqplayer ./usr/lib/tq_engine/plugins/libcontroller_blocks.so \
            ./usr/include/tq_engine/plugin/engine/block_interface.h \
            ./usr/include/tq_engine/host/engine/host_interface.h \
            ./usr/lib/cmake/TQEngine/TQEngineConfig.cmake ./usr/lib/pkgconfig/tq-engine-plugin.pc \
            ./usr/share/doc/controller-blocks/blocks.md \
            ./usr/share/doc/controller-blocks/examples/key_event.yaml; do
  grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done

if [ "$install" = 1 ]; then
  root=""
  dpkg -i "$deb" >/dev/null
  trap 'dpkg -P controller-blocks >/dev/null; rm -rf "$work"' EXIT
else
  root=$work/root
  dpkg-deb -x "$deb" "$root"
fi
player=$root/usr/bin/tqplayer
"$player" --version | grep -qx "tqplayer $(dpkg-deb -f "$deb" Version)" ||
  fail "the packaged player and the package give different versions"
env -u LD_LIBRARY_PATH "$player" "$root/usr/lib/tq_engine/plugins/libcontroller_blocks.so" \
  "$root/usr/share/doc/controller-blocks/examples/key_event.yaml" >/dev/null ||
  fail "the packaged player does not run the key_event example"
echo "package $(basename "$deb"): depends on $depends; runs key_event.yaml"

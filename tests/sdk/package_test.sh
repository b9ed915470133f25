#!/usr/bin/env bash
# The Debian packages, made with CPack from the build's install, checked as
# Debian and a user meet them:
#   - four packages of the build's version: libtq-engine1 (the library, named
#     after its soname, with its shlibs file and the ldconfig trigger and no
#     maintainer scripts), libtq-engine-dev (headers, the .so link, the CMake
#     package, the pkg-config files), controller-blocks (the player, the
#     module, the manual page, the docs and examples) and
#     controller-blocks-dbg (the debug symbols);
#   - each with its copyright file and changelog, its declared dependencies
#     (on each other exactly, and on the libraries the binaries link);
#   - every packaged binary stripped, its debug information in the -dbg
#     package under its build ID;
#   - with --lintian, lintian (installed by scripts/setup.sh when missing)
#     finds no error, and no warning but those cmake/debian.cmake explains;
#   - the packaged player runs an example, its manual page reads, and the
#     SDK's example plug-in builds against the packaged SDK (with CMake and
#     with pkg-config) and runs its scenario through the packaged player.
# By default the packages are unpacked into a temporary root (dpkg -x); with
# --install (as root, as CI does on its fresh machine) they are installed
# with dpkg -i in the order of their dependencies, everything runs from
# /usr, and they are purged again.
# Usage: package_test.sh [--install] [--lintian] BUILD_DIR CPACK
set -euo pipefail
install=0 lintian=0
while [ $# -gt 0 ]; do
  case "$1" in
    --install) install=1; shift ;;
    --lintian) lintian=1; shift ;;
    *) break ;;
  esac
done
build=$1 cpack=$2
here=$(cd "$(dirname "$0")" && pwd)
# cmake and ctest from beside cpack (CPACK may be a bare name on the PATH).
tools=$(dirname "$(command -v "$cpack")")
cmake=$tools/cmake ctest=$tools/ctest
[ -f "$cmake" ] && [ -x "$cmake" ] || cmake=cmake
[ -f "$ctest" ] && [ -x "$ctest" ] || ctest=ctest

work=$(mktemp -d "${TMPDIR:-/tmp}/tq_package_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >/dev/null 2>"$work/cpack.log" ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || fail "no version in $build/CPackConfig.cmake"
runtime=libtq-engine1 dev=libtq-engine-dev blocks=controller-blocks dbg=controller-blocks-dbg
# In the order dpkg -i takes them: each after what it depends on.
packages=("$runtime" "$blocks" "$dev" "$dbg")
made=$(cd "$work/debs" && ls -- *.deb | sort | tr '\n' ' ')
expected=$(for p in "${packages[@]}"; do echo "${p}_${version}_${arch}.deb"; done | sort | tr '\n' ' ')
[ "$made" = "$expected" ] || fail "the packages made are: $made (expected: $expected)"
deb() { echo "$work/debs/$1_${version}_${arch}.deb"; }
contents() {
  [ -f "$work/$1.list" ] || dpkg-deb -c "$(deb "$1")" | awk '{print $6}' >"$work/$1.list"
  cat "$work/$1.list"
}
has() { grep -qxF "./$2" <<<"$(contents "$1")" || fail "$1 lacks /$2"; }
lacks() { if grep -qxF "./$2" <<<"$(contents "$1")"; then fail "$1 holds /$2"; fi; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
depends_on() {
  case ", $(field "$1" Depends), " in *", $2, "* | *", $2 |"*) ;; *) fail "$1 does not depend on '$2': $(field "$1" Depends)" ;; esac
}

# --- Fields, documents, dependencies.
for p in "${packages[@]}"; do
  [ "$(field "$p" Package)" = "$p" ] || fail "$(deb "$p") is the package $(field "$p" Package)"
  [ "$(field "$p" Version)" = "$version" ] || fail "$p has the version $(field "$p" Version)"
  maintainer=$(field "$p" Maintainer)
  case "$maintainer" in
    *"<"*@*.*">") ;;
    *) fail "$p has no maintainer address: $maintainer" ;;
  esac
  case "$maintainer" in *@localhost*) fail "$p's maintainer is at localhost: $maintainer" ;; esac
  has "$p" "usr/share/doc/$p/copyright"
  has "$p" "usr/share/doc/$p/changelog.gz"
  mkdir -p "$work/control/$p"
  dpkg-deb -e "$(deb "$p")" "$work/control/$p"
  dpkg-deb --fsys-tarfile "$(deb "$p")" |
    tar -x -O "./usr/share/doc/$p/copyright" >"$work/control/$p.copyright"
  head -1 "$work/control/$p.copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$p's copyright file is not in the machine-readable format"
  dpkg-deb --fsys-tarfile "$(deb "$p")" |
    tar -x -O "./usr/share/doc/$p/changelog.gz" | gzip -dc >"$work/control/$p.changelog"
  dpkg-parsechangelog -l "$work/control/$p.changelog" -S Version | grep -qxF "$version" ||
    fail "$p's changelog has no entry for $version on top"
done
exactly="(= $version)"
depends_on "$dev" "$runtime $exactly"
depends_on "$dev" "$blocks $exactly"
depends_on "$blocks" "$runtime $exactly"
depends_on "$dbg" "$runtime $exactly"
depends_on "$dbg" "$blocks $exactly"
for needed in libc6 libstdc++6; do
  case "$(field "$runtime" Depends)" in *"$needed"*) ;; *) fail "$runtime does not depend on $needed" ;; esac
done
for needed in libc6 libstdc++6 libyaml-cpp; do
  case "$(field "$blocks" Depends)" in *"$needed"*) ;; *) fail "$blocks does not depend on $needed" ;; esac
done
if readelf -d "$build/tqplayer" | grep -q 'libSDL2'; then
  case "$(field "$blocks" Depends)" in *libsdl2*) ;; *) fail "$blocks does not depend on SDL2" ;; esac
fi
[ "$(field "$dbg" Section)" = debug ] || fail "$dbg is in the section $(field "$dbg" Section)"

# --- Where each file goes.
has "$runtime" usr/lib/libtq_engine.so.1
lacks "$runtime" usr/lib/libtq_engine.so
for file in usr/include/tq_engine/plugin/engine/block_interface.h \
            usr/include/tq_engine/host/engine/host_interface.h usr/lib/libtq_engine.so \
            usr/lib/cmake/TQEngine/TQEngineConfig.cmake usr/lib/pkgconfig/tq-engine-plugin.pc \
            usr/lib/pkgconfig/tq-engine-host.pc usr/share/tq_engine/plugin_exports.map; do
  has "$dev" "$file"
done
for file in usr/bin/tqplayer usr/lib/tq_engine/plugins/libcontroller_blocks.so \
            usr/share/man/man1/tqplayer.1.gz usr/share/doc/controller-blocks/README.md \
            usr/share/doc/controller-blocks/blocks.md \
            usr/share/doc/controller-blocks/examples/key_event.yaml \
            usr/share/doc/controller-blocks/examples/sdk/key_counter.cpp; do
  has "$blocks" "$file"
done
for p in "$runtime" "$blocks" "$dbg"; do
  if contents "$p" | grep -q '^\./usr/include/'; then fail "$p holds headers"; fi
done
if contents "$dev" | grep -q '^\./usr/lib/libtq_engine\.so\.'; then fail "$dev holds the library itself"; fi

# --- The library's package: its name from the soname, its shlibs, its trigger.
root=$work/root
mkdir -p "$root"
for p in "${packages[@]}"; do dpkg-deb -x "$(deb "$p")" "$root"; done
library=$(readlink -f "$root/usr/lib/libtq_engine.so.1")
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libtq_engine.so.1 ] || fail "the packaged library's soname is '$soname'"
[ "$(echo "${soname%.so.*}${soname##*.so.}" | tr _ -)" = "$runtime" ] ||
  fail "$runtime is not named after the soname $soname"
grep -qxF "libtq_engine 1 $runtime (>= $version)" "$work/control/$runtime/shlibs" ||
  fail "$runtime's shlibs is: $(cat "$work/control/$runtime/shlibs" 2>/dev/null)"
grep -qx 'activate-noawait ldconfig' "$work/control/$runtime/triggers" ||
  fail "$runtime does not activate the ldconfig trigger"
for script in preinst postinst prerm postrm; do
  [ ! -e "$work/control/$runtime/$script" ] || fail "$runtime has a $script"
done

# --- Stripped binaries, their debug information in the -dbg package.
for binary in "$library" "$root/usr/bin/tqplayer" "$root/usr/lib/tq_engine/plugins/libcontroller_blocks.so"; do
  sections=$(readelf -S -W "$binary")
  if grep -qE '\.(symtab|debug_info) ' <<<"$sections"; then fail "$binary is not stripped"; fi
  id=$(readelf -n "$binary" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
  [ -n "$id" ] || fail "$binary has no build ID"
  debug=$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -f "$debug" ] || fail "$dbg lacks the debug information of $binary"
  readelf -S -W "$debug" 2>/dev/null | grep -q '\.debug_info ' || fail "$debug holds no debug information"
done

# --- lintian.
if [ "$lintian" = 1 ]; then
  "$here/../../scripts/setup.sh" lintian
  debs=()
  for p in "${packages[@]}"; do debs+=("$(deb "$p")"); done
  # lintian exits non-zero on an error; its report is read here either way.
  lintian --tag-display-limit 0 "${debs[@]}" >"$work/lintian.txt" 2>"$work/lintian.err" || true
  grep -v 'running with root privileges' "$work/lintian.err" >&2 || true
  cat "$work/lintian.txt"
  if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian finds errors in the packages"; fi
  # The warnings left, each explained in cmake/debian.cmake and the README.
  explained='^W: libtq-engine-dev: pkg-config-unavailable-for-cross-compilation \[usr/lib/pkgconfig/tq-engine-(plugin|host)\.pc\]$'
  if grep '^W: ' "$work/lintian.txt" | grep -vE "$explained"; then
    fail "lintian finds warnings that cmake/debian.cmake does not explain"
  fi
fi

# --- Installed (or unpacked), as a user meets them.
if [ "$install" = 1 ]; then
  root=""
  purge() {
    for ((i = ${#packages[@]} - 1; i >= 0; i--)); do dpkg -P "${packages[i]}" >/dev/null 2>&1 || true; done
    rm -rf "$work"
  }
  trap purge EXIT
  for p in "${packages[@]}"; do
    dpkg -i "$(deb "$p")" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i $p failed"; }
  done
  [ "$(readlink -f /usr/lib/libtq_engine.so.1)" = /usr/lib/libtq_engine.so.$version ] ||
    fail "the library is not installed as /usr/lib/libtq_engine.so.$version"
  # The trigger ran ldconfig: the dynamic linker's cache knows the library.
  ldconfig -p | grep -qE 'libtq_engine\.so\.1 .*=> (/usr)?/lib/libtq_engine\.so\.1$' ||
    fail "ldconfig's cache does not hold libtq_engine.so.1"
fi
usr=$root/usr
player=$usr/bin/tqplayer
"$player" --version | grep -qx "tqplayer $version" ||
  fail "the packaged player and the packages give different versions"
env -u LD_LIBRARY_PATH "$player" "$usr/lib/tq_engine/plugins/libcontroller_blocks.so" \
  "$usr/share/doc/controller-blocks/examples/key_event.yaml" >/dev/null ||
  fail "the packaged player does not run the key_event example"
page=$usr/share/man/man1/tqplayer.1.gz
gzip -t "$page" || fail "the manual page is no gzip file"
gzip -dc "$page" | grep -q '^\.SH NAME' || fail "the manual page has no NAME section"
gzip -dc "$page" | grep -q '^tqplayer \\- ' || fail "the manual page does not name tqplayer"
if gzip -dc "$page" | grep -n 'source tree\|build/'; then fail "the manual page names the build"; fi
if command -v man >/dev/null; then
  text=$(MANWIDTH=80 man -l "$page" 2>"$work/man.err")
  [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man complains about the page"; }
  grep -q -- '--expect-trace FILE' <<<"$text" || fail "the manual page lacks --expect-trace"
fi

# --- The SDK's example plug-in against the packaged SDK: CMake, then pkg-config.
cp -r "$usr/share/doc/controller-blocks/examples/sdk" "$work/key_counter"
prefix_path=()
[ -z "$root" ] || prefix_path=(-DCMAKE_PREFIX_PATH="$usr")
"$cmake" -S "$work/key_counter" -B "$work/cmake-build" "${prefix_path[@]}" \
  -DCMAKE_BUILD_TYPE=Debug >"$work/sdk.log" 2>&1 || { cat "$work/sdk.log" >&2; fail "the example does not configure"; }
if [ -n "$root" ]; then
  grep -qF "$usr/lib/cmake/TQEngine" "$work/cmake-build/CMakeCache.txt" ||
    fail "the example did not find the packaged CMake package"
else
  grep -qF "TQEngine_DIR:PATH=/usr/lib/cmake/TQEngine" "$work/cmake-build/CMakeCache.txt" ||
    fail "the example did not find the installed CMake package"
fi
"$cmake" --build "$work/cmake-build" >"$work/sdk.log" 2>&1 || { cat "$work/sdk.log" >&2; fail "the example does not build"; }
"$ctest" --test-dir "$work/cmake-build" --output-on-failure >"$work/sdk.log" 2>&1 ||
  { cat "$work/sdk.log" >&2; fail "the example's scenario fails through the packaged player"; }
if [ -n "$root" ]; then export PKG_CONFIG_PATH=$usr/lib/pkgconfig; fi
sh "$work/key_counter/build_with_pkg_config.sh" "$work/pc-build"
"$(pkg-config --variable=player tq-engine-plugin)" "$work/pc-build/libkey_counter.so" \
  "$work/key_counter/key_counter.yaml" >/dev/null ||
  fail "the example built with pkg-config fails through the packaged player"
[ "$(readlink -f "$(pkg-config --variable=player tq-engine-plugin)")" = "$(readlink -f "$player")" ] ||
  fail "pkg-config names the player $(pkg-config --variable=player tq-engine-plugin)"

how=unpacked
[ "$install" = 0 ] || how=installed
echo "packages ${packages[*]} $version: $how; the player runs key_event.yaml; the SDK example builds with CMake and pkg-config and runs"

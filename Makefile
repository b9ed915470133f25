# The commands of the README:
#   make demo   builds the player and the plug-in, runs examples/key_event.yaml
#   make test   builds everything and runs every test through ctest
#   make game   builds the game (the blocks in an Irrlicht scene) and plays it
# All three install the Debian packages they need first (scripts/setup.sh).
#
#   make test PRESET=asan    the same tests under the address and undefined sanitizers
#   make test PRESET=clang   the same tests built with clang
#   make test WERROR=1       warnings as errors (as CI builds)
#   make tidy                clang-tidy over the whole tree (.clang-tidy)
#   make format              clang-format every file; make format-check only checks
#   make bench               release build, benchmark table
#   make package             the Debian packages, from the release build of the
#                            package preset (build/package/), in build/package/
#   make package-check       make package, then the packages checked (tests/sdk/package_test.sh):
#                            lintian, their contents, and the SDK example built against them

PRESET ?= debug
JOBS ?= $(shell nproc)
CMAKE_ARGS :=
ifeq ($(WERROR),1)
CMAKE_ARGS += -DTQ_WERROR=ON
endif
BUILD_DIR := build/$(PRESET)
# The clang build needs the compiler beside the packages every build needs.
SETUP_EXTRA := $(if $(filter clang,$(PRESET)),clang,)

.PHONY: setup configure build demo test game bench package package-check tidy format format-check fuzz clean

setup:
	@scripts/setup.sh $(SETUP_EXTRA)

configure: setup
	cmake --preset $(PRESET) $(CMAKE_ARGS) >/dev/null

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

demo: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target tqplayer controller_blocks
	$(BUILD_DIR)/tqplayer $(BUILD_DIR)/libcontroller_blocks.so examples/key_event.yaml

test: build
	ctest --preset $(PRESET) -j $(JOBS)

# A window on the display (Irrlicht's software renderer: no GPU needed);
# Escape or closing it ends the game, which prints its frame figures.
game: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target tqgame controller_blocks
	$(BUILD_DIR)/examples/game/tqgame

package:
	@scripts/setup.sh
	cmake --preset package $(CMAKE_ARGS) >/dev/null
	cmake --build --preset package -j $(JOBS)
	cd build/package && cpack

package-check: package
	tests/sdk/package_test.sh --lintian build/package cpack

bench:
	@scripts/setup.sh
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target benchmarks
	build/release/bench/benchmarks

tidy:
	scripts/tidy.sh

format:
	scripts/format.sh

format-check:
	scripts/format.sh --check

clean:
	rm -rf build

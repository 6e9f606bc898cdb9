# The commands of the README: `make run`, `make test` (the full check) and
# `make check` (the fast loop while developing).
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
# Compiles go through ccache where it is installed.
CCACHE     := $(shell command -v ccache 2>/dev/null)

.PHONY: run test check build deps bench format clean

deps:
	scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(CCACHE),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/kestrava

test: deps
	scripts/run-tests

# Builds $(BUILD) and runs the tests labelled "unit": no X server, no
# sanitizers, no fuzzing. Without DISPLAY, so that none of them can reach the
# desktop and none silently needs a display.
check: build
	env -u DISPLAY -u WAYLAND_DISPLAY \
	  ctest --test-dir $(BUILD) -L unit --no-tests=error --output-on-failure -j $(JOBS)

bench: build
	scripts/run-bench

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz

# The commands of the README: `make run`, `make test` (the full check),
# `make check` (the fast loop while developing) and the service's own.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
# Compiles go through ccache where it is installed.
CCACHE     := $(shell command -v ccache 2>/dev/null)

.PHONY: run serve test check build deps package bench bench-service format clean

deps:
	scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(CCACHE),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Without KESTRAVA_SERVICE_HOST: the service on 127.0.0.1:8080 and the
# program pointed at it; with it: the program alone, talking to that host.
run: build
	BUILD=$(BUILD) scripts/run-system

# The service alone, in the foreground: make serve SERVICE_ARGS="--min-version 1.2"
SERVICE_ARGS ?=
serve: build
	./$(BUILD)/kestrava-service $(SERVICE_ARGS)

test: deps
	scripts/run-tests

# Builds $(BUILD) and runs the tests labelled "unit": no X server, no
# sanitizers, no fuzzing. Without DISPLAY, so that none of them can reach the
# desktop and none silently needs a display.
check: build
	env -u DISPLAY -u WAYLAND_DISPLAY \
	  ctest --test-dir $(BUILD) -L unit --no-tests=error --output-on-failure -j $(JOBS)

# The Debian packages kestrava and kestrava-service, built by CPack from
# $(BUILD) into $(BUILD)/packages/.
package: build
	cd $(BUILD) && cpack

# Every benchmark runs and prints its table; a missed target fails the
# target at the end.
bench: build
	@status=0; \
	BUILD=$(BUILD) scripts/run-bench || status=1; \
	./$(BUILD)/bench/kestrava_settings_bench || status=1; \
	BUILD=$(BUILD) scripts/run-service-bench || status=1; \
	exit $$status

# make bench-service SERVICE_BENCH_ARGS="--baseline --seconds 30"
SERVICE_BENCH_ARGS ?=
bench-service: deps
	BUILD=$(BUILD) scripts/run-service-bench $(SERVICE_BENCH_ARGS)

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz

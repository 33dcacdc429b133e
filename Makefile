# The two commands: `make run` and `make test`. Both first install whatever
# Debian packages are missing.
PRESET ?= dev
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all setup build run test fuzz bench package clean

all: build

setup:
	@bash tools/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@build/$(PRESET)/app/bolmira

# The whole suite, then the same suite built with the address and
# undefined-behaviour sanitizers.
test: build
	@ctest --preset $(PRESET) -j $(JOBS)
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

# Start-up, memory and calculation figures; prints, never fails.
bench: setup
	@tools/con_pantalla.sh python3 tools/bench.py

# Bounded fuzzing of the calculation: make fuzz SECONDS=600
SECONDS ?= 120
fuzz: setup
	@tools/fuzz.sh $(SECONDS)

# A Debian package of an optimised build, in build/release.
package: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@cd build/release && cpack -G DEB

clean:
	rm -rf build

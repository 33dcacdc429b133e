# The two commands: `make run` and `make test`. Both first install whatever
# Debian packages are missing.
PRESET ?= dev
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all setup build run test package clean

all: build

setup:
	@bash tools/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@build/$(PRESET)/app/bolmira

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

# A Debian package of an optimised build, in build/release.
package: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@cd build/release && cpack -G DEB

clean:
	rm -rf build

# The two commands: `make run` and `make test`. Both first install whatever
# Debian packages are missing.
PRESET ?= dev
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all setup build run test clean

all: build

setup:
	@bash tools/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@if [ -x build/$(PRESET)/app/bolmira ]; then build/$(PRESET)/app/bolmira; \
	else echo "Bolmira: the calculation is built; the window comes next."; fi

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

clean:
	rm -rf build

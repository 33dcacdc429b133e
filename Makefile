# The two commands: `make run` and `make test`. Both first install whatever
# Debian packages they need and are missing: `make run` only what building
# and running the program need, `make test` the test tools as well.
PRESET ?= dev
# Where `make run` builds (a test builds it afresh elsewhere).
BUILDDIR ?= build/$(PRESET)
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all setup build run test fuzz bench package clean

all: build

setup:
	@bash tools/setup.sh

# Everything, tests included.
build: setup
	@cmake --preset $(PRESET) -DBOLMIRA_TESTS=ON >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

# Only the program (with its web module and the module's library list).
run:
	@bash tools/setup.sh programa
	@cmake --preset $(PRESET) -B $(BUILDDIR) -DBOLMIRA_TESTS=OFF >/dev/null
	@cmake --build $(BUILDDIR) -j $(JOBS) --target bolmira
	@$(BUILDDIR)/app/bolmira

# The whole suite and, beside it, the same suite built with the address and
# undefined-behaviour sanitizers: both run to their end whatever either
# finds, and it ends with each one's summary (tools/probar.sh).
test: build
	@bash tools/probar.sh $(PRESET) $(JOBS)

# Start-up, memory and calculation figures; prints, never fails.
bench: setup
	@tools/con_pantalla.sh python3 tools/bench.py

# Bounded fuzzing of the calculation: make fuzz SECONDS=600
SECONDS ?= 120
fuzz: setup
	@tools/fuzz.sh $(SECONDS)

# The Debian source package and binary packages (bolmira, bolmira-dbgsym),
# built by debian/rules with dpkg-buildpackage, in build/paquetes.
package: setup
	@tools/paquete.sh build/paquetes

clean:
	rm -rf build

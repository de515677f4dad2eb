# Zarvendo: the two commands that matter are `make run` and `make test`; `make package` makes
# the Debian package organisers install.

BUILD        ?= build
BUILD_TYPE   ?= Release
JOBS         ?= $(shell nproc)
WERROR       := $(if $(CI),ON,OFF)
CMAKE_FLAGS  := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DZARVENDO_WERROR=$(WERROR)
FORMAT_FILES  = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: all deps configure build run test package bench fuzz format format-check clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-zarvendo $(BUILD)/src/app/zarvendo $(BUILD)/src/admin/zarvendo-admin

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The package of what the build made (nothing is built again), checked by lintian.
package: build
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@lintian --fail-on error $(BUILD)/zarvendo_*.deb
	@ls $(BUILD)/zarvendo_*.deb

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@scripts/run-benchmarks $(BUILD)/bench

fuzz: deps
	@scripts/run-fuzz

format:
	@clang-format -i $(FORMAT_FILES)

format-check:
	@clang-format --dry-run -Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD)

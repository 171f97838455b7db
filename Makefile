# The two set-up commands of the README: `make demo` and `make test`.
.PHONY: all deps node-tools build test test-sanitize test-release demo bench fuzz fuzz-ci install release clean

# ccache, when it is installed, for every build configured from here (scripts/release.sh too): CMake
# takes the compiler launcher from this variable when a build folder first meets it. Set it empty
# to build without.
export CMAKE_CXX_COMPILER_LAUNCHER ?= $(shell command -v ccache 2>/dev/null)

all: build

deps:
	@scripts/install-deps.sh

node-tools: deps
	@scripts/install-node-tools.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

# The npm install tests put packed tarballs into a fresh project: they are packed from this build.
# CI runs the sanitizer build and the release's own npm tests besides (.ci/run).
test: build node-tools
	@scripts/pack-npm.sh build/default build/default/npm >/dev/null
	@ctest --preset default

test-sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize
	@ctest --preset sanitize

demo: build node-tools
	@scripts/demo.sh

bench: build node-tools
	@bench/run.sh

# Every fuzz target for FUZZ_SECONDS each (or FUZZ_RUNS executions each, when set), one after
# another, from a copy of fuzz/corpus.
FUZZ_SECONDS ?= 600
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@FUZZ_RUNS=$(FUZZ_RUNS) fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# A short run of every target, for CI.
fuzz-ci:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=10

# Installs one engine root under $(PREFIX)/lib/tidewall and links $(PREFIX)/bin/tidewall to it
# (the presets keep the engine under lib/; CMAKE_INSTALL_LIBDIR or TIDEWALL_ENGINE_DIR move it).
PREFIX ?= $(HOME)/.local
install: build
	@cmake --install build/default --prefix "$(PREFIX)"

# The self-contained executable and the npm packages, packed into build/release/npm/.
release: deps
	@scripts/release.sh

# The npm install tests again, on the release's tarballs.
test-release: release build node-tools
	@TIDEWALL_NPM_DIR=$(CURDIR)/build/release/npm ctest --preset default -R '^e2e\.NpmPackage\.'

clean:
	rm -rf build

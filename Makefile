# The two set-up commands of the README: `make demo` and `make test`.
.PHONY: all deps node-tools build test test-sanitize demo bench fuzz fuzz-ci install release clean

all: build

deps:
	@scripts/install-deps.sh

node-tools: deps
	@scripts/install-node-tools.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

# The npm install tests put the packed release into a fresh project, so the release comes first.
test: build node-tools release
	@ctest --preset default
	@$(MAKE) --no-print-directory test-sanitize

test-sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize
	@ctest --preset sanitize

demo: build node-tools
	@scripts/demo.sh

bench: build node-tools
	@bench/run.sh

# Every fuzz target for FUZZ_SECONDS each, one after another, from a copy of fuzz/corpus.
FUZZ_SECONDS ?= 600
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# A short run of every target, for CI.
fuzz-ci:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=10

# Installs one engine root under $(PREFIX)/lib/tidewall and links $(PREFIX)/bin/tidewall to it.
PREFIX ?= $(HOME)/.local
install: build
	@cmake --install build/default --prefix "$(PREFIX)"

# The self-contained executable and the npm packages, packed into build/release/npm/.
release: deps
	@scripts/release.sh

clean:
	rm -rf build

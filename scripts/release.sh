#!/usr/bin/env bash
# Builds the self-contained engine and packs the npm packages from it into build/release/npm/.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release
scripts/pack-npm.sh build/release build/release/npm

#!/usr/bin/env bash
# Builds the self-contained engine and packs the npm packages: the launcher package `tidewall` and
# the engine package for this platform, which holds the executable inside a whole engine root
# (bin/, hooks/, skills/, rules/) as `cmake --install` lays it out. Both get the version of the
# project() line. The tarballs land in build/release/npm/.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release

version=$(sed -n 's/^project(tidewall VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
platform=$(node -p 'process.platform + "-" + process.arch')
engine_package="tidewall-$platform"
[ -n "$version" ] || { echo "release: no version in the project() line of CMakeLists.txt" >&2; exit 1; }
[ -d "npm/$engine_package" ] || { echo "release: no npm package for $platform (npm/$engine_package)" >&2; exit 1; }

out=build/release/npm
rm -rf "$out"
mkdir -p "$out"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cmake --install build/release --prefix "$staging" --strip >/dev/null
cp -R "npm/$engine_package" "$out/$engine_package"
cp -R "$staging/lib/tidewall/." "$out/$engine_package/"
cp -R npm/tidewall "$out/tidewall"

(cd "$out/$engine_package" && npm pkg set "version=$version")
(cd "$out/tidewall" && npm pkg set "version=$version" "optionalDependencies.$engine_package=$version")
(cd "$out" && npm pack --silent "./$engine_package" ./tidewall >/dev/null)
ls -l "$out"/*.tgz

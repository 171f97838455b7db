#!/usr/bin/env bash
# Packs the npm packages from a built tree: the launcher package `tidewall` and the engine package
# for this platform, which holds the executable inside a whole engine root (bin/, hooks/, skills/,
# rules/) as `cmake --install` lays it out. Both get the version of the project() line.
# Usage: scripts/pack-npm.sh <build dir> <output dir>
set -euo pipefail
build=${1:?usage: scripts/pack-npm.sh <build dir> <output dir>}
out=${2:?usage: scripts/pack-npm.sh <build dir> <output dir>}
[ -f "$build/cmake_install.cmake" ] || { echo "pack-npm: $build is not a configured build" >&2; exit 1; }
build=$(cd "$build" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(tidewall VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
platform=$(node -p 'process.platform + "-" + process.arch')
engine_package="tidewall-$platform"
[ -n "$version" ] || { echo "pack-npm: no version in the project() line of CMakeLists.txt" >&2; exit 1; }
[ -d "npm/$engine_package" ] || { echo "pack-npm: no npm package for $platform (npm/$engine_package)" >&2; exit 1; }

# Only what an earlier pack left there is replaced; anything else in the folder stays.
rm -rf "${out:?}/tidewall" "${out:?}/$engine_package" "$out"/tidewall-*.tgz
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cmake --install "$build" --prefix "$staging" --strip >/dev/null
cp -R "npm/$engine_package" "$out/$engine_package"
cp -R "$staging/lib/tidewall/." "$out/$engine_package/"
cp -R npm/tidewall "$out/tidewall"

(cd "$out/$engine_package" && npm pkg set "version=$version")
(cd "$out/tidewall" && npm pkg set "version=$version" "optionalDependencies.$engine_package=$version")
(cd "$out" && npm pack --silent "./$engine_package" ./tidewall >/dev/null)
ls -l "$out"/*.tgz

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some are missing.
# With the argument "fuzz", also the compiler and runtime of the fuzz build (clang's libFuzzer).
# chromium renders the audit page in its test, as a person would see it.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config git libpcre2-dev libre2-dev libtomlplusplus-dev nlohmann-json3-dev
          nettle-dev libfmt-dev libgtest-dev clang-format nodejs npm hyperfine chromium)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine whose node and npm came from elsewhere does not need Debian's.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null

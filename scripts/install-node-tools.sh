#!/usr/bin/env bash
# Installs the pinned outside tools the end-to-end tests run (tests/package.json + lock file).
set -euo pipefail
cd "$(dirname "$0")/../tests"
stamp=node_modules/.tidewall-lock-stamp
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then exit 0; fi
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"

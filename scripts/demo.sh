#!/usr/bin/env bash
# Shows the gate on the shipped example project: a real `git commit` blocked by the
# pre-commit hook, the baseline absorbing the old findings, and the next commit passing.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
bin_dir="$top/build/default/cli"
[ -x "$bin_dir/tidewall" ] || { echo "build first: make build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tidewall-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
export PATH="$bin_dir:$PATH"
export HOME="$work/home"   # keeps the demo's incident log out of your own home
mkdir -p "$HOME"
repo="$work/shop"

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
run() { printf '$ %s\n' "$*"; "$@"; }

step "1. Copy the example storefront (examples/shop) into a fresh git repository"
cp -R "$top/examples/shop" "$repo"
cd "$repo"
git init -q -b main
git config user.email demo@example.invalid
git config user.name "Demo"
git config commit.gpgsign false
find . -path ./.git -prune -o -type f -print | sort

step "2. Install the pre-commit hook"
run tidewall install-hooks --config .tidewall/config.toml

step "3. Stage everything and try to commit: the gate blocks it"
git add -A
if run git commit -q -m "Add the storefront"; then
  echo "unexpected: the commit went through" >&2
  exit 1
fi
echo "(git refused the commit: the hook exited with status 1)"

step "4. An agent's edit hook checks one file the same way"
set +e
run tidewall --file src/cart/cart.ts --config .tidewall/config.toml
echo "(exit status $?)"
set -e

step "5. Adopt the gate: record today's findings in the ratchet baseline"
run tidewall baseline --config .tidewall/config.toml
git add .tidewall/baseline.json

step "6. Commit again: old debt passes, nothing new was added"
run git commit -q -m "Add the storefront"
git log --oneline

step "7. New debt still blocks: add a fresh 'as any' and commit"
cat >> src/ui/format.ts <<'TS'

export function unsafeFormat(value: unknown): string {
  return (value as any).toString();
}
TS
git add src/ui/format.ts
if run git commit -q -m "Add unsafeFormat"; then
  echo "unexpected: the commit went through" >&2
  exit 1
fi
echo "(git refused the commit)"

step "8. What the gate stopped so far"
run tidewall stats --config .tidewall/config.toml

printf '\nDone. The demo repository was %s (removed now).\n' "$repo"

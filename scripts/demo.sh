#!/usr/bin/env bash
# Shows the gate on the shipped example project: `tidewall init` setting it up, a real
# `git commit` blocked by the pre-commit hook, an agent's edit hook handing the report back,
# the baseline absorbing the old findings, the next commit passing, and the audit of the result
# written as a page (build/demo/audit.html).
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

step "1. Copy the example storefront (examples/shop, without its .tidewall/) into a fresh git repository"
mkdir -p "$repo"
(cd "$top/examples/shop" && tar --exclude=./.tidewall -cf - .) | (cd "$repo" && tar -xf -)
cd "$repo"
git init -q -b main
git config user.email demo@example.invalid
git config user.name "Demo"
git config commit.gpgsign false
find . -path ./.git -prune -o -type f -print | sort

step "2. Set the project up: detect the stack, scaffold .tidewall/, install the pre-commit hook"
run tidewall init

step "3. Register the agent hooks (no agent program is installed here, so name one)"
run tidewall agent-hooks install --agent claude

step "4. Stage everything and try to commit: the gate blocks it"
git add -A
if run git commit -q -m "Add the storefront"; then
  echo "unexpected: the commit went through" >&2
  exit 1
fi
echo "(git refused the commit: the hook exited with status 1)"

step "5. An agent edits src/cart/cart.ts: its edit hook hands the report back"
event='{"session_id":"demo","cwd":"'"$repo"'","hook_event_name":"PostToolUse","tool_name":"Edit","tool_input":{"file_path":"src/cart/cart.ts"}}'
printf '$ echo %s | hooks/edit-hook.sh\n' "'$event'"
set +e
printf '%s\n' "$event" | "$top/hooks/edit-hook.sh"
echo "(exit status $?: the agent reads the report above and fixes the file)"
set -e

step "6. Adopt the gate: record today's findings in the ratchet baseline"
run tidewall baseline --config .tidewall/config.toml
git add .tidewall/baseline.json

step "7. Commit again: old debt passes, nothing new was added"
run git commit -q -m "Add the storefront"
git log --oneline

step "8. New debt still blocks: add a fresh 'as any' and commit"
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

step "9. What the gate stopped so far"
run tidewall stats --config .tidewall/config.toml

step "10. The repository's health: the audit report, and the same as a page to open in a browser"
page_dir="$top/build/demo"
mkdir -p "$page_dir"
run tidewall audit --config .tidewall/config.toml --html "$page_dir/audit.html"

printf '\nDone. The demo repository was %s (removed now).\n' "$repo"
printf 'The audit page: %s\n' "$page_dir/audit.html"

#!/bin/sh
# Session-start hook of a coding agent. Records which agent session (and which model) works in
# the current repository, so that commits the gate blocks later are credited to that model.
#
# Input: the agent's hook event as JSON on standard input (an agent id as the first argument is
# accepted and not needed). Read members: "session_id" (or "sessionId"), "model" (a text, or an
# object with "id" or "display_name") and "cwd", through the shared reader of hook-lib.sh.
# Output: $HOME/.tidewall/sessions/{key}.json holding sessionId, startedAt and model, where key
# is the first 16 hexadecimal digits of the SHA-256 of the canonical repository root path.
#
# The agent must never be held up by this script: it prints nothing and always exits 0.
# The input is only ever handed to a JSON reader or to sed as data, never run.

exec >/dev/null 2>&1

case $0 in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac
. "$here/hook-lib.sh"

tw_input=$(cat) || tw_input=""

# Control characters are removed so that every value needs no JSON escape but its quotes.
field() { tw_json_text "$1" | tr -d '\000-\037\177'; }
session_id=$(field session_id)
[ -n "$session_id" ] || session_id=$(field sessionId)
model=$(field model)
[ -n "$model" ] || model=$(field "model id")
[ -n "$model" ] || model=$(field "model display_name")
cwd=$(field cwd)

# The repository the agent works in; outside any repository no gate will ever ask.
dir=$cwd
if [ -z "$dir" ] || [ ! -d "$dir" ]; then dir=${CLAUDE_PROJECT_DIR:-$PWD}; fi
root=$(git -C "$dir" rev-parse --show-toplevel) || exit 0
[ -n "$root" ] || exit 0
canonical=$(cd -P -- "$root" && pwd -P) || canonical=$root

if command -v sha256sum >/dev/null; then
  digest=$(printf '%s' "$canonical" | sha256sum)
elif command -v shasum >/dev/null; then
  digest=$(printf '%s' "$canonical" | shasum -a 256)
else
  exit 0
fi
key=$(printf '%s' "$digest" | cut -c1-16)
case $key in
  *[!0-9a-f]* | "") exit 0 ;;
esac
[ ${#key} -eq 16 ] || exit 0

started=$(date -u +%Y-%m-%dT%H:%M:%S.%3NZ)
case $started in
  [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z) ;;
  *) started=$(date -u +%Y-%m-%dT%H:%M:%S.000Z) || exit 0 ;;
esac

json_string() {
  printf '"%s"' "$(printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g')"
}

doc="{"
[ -n "$session_id" ] && doc="$doc
  \"sessionId\": $(json_string "$session_id"),"
doc="$doc
  \"startedAt\": $(json_string "$started")"
[ -n "$model" ] && doc="$doc,
  \"model\": $(json_string "$model")"
doc="$doc
}"

sessions="${HOME:-/}/.tidewall/sessions"
mkdir -p "$sessions" || exit 0
# Written beside the target and renamed over it, so a reader never sees half a file.
tmp=$(mktemp "$sessions/.$key.XXXXXX") || exit 0
if printf '%s\n' "$doc" >"$tmp"; then
  sync "$tmp" || :
  mv -f "$tmp" "$sessions/$key.json" && exit 0
fi
rm -f "$tmp"
exit 0

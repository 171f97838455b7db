#!/bin/sh
# Session-start hook of a coding agent. Records which agent session (and which model) works in
# the current repository, so that commits the gate blocks later are credited to that model.
#
# Input: the agent's hook event as JSON on standard input. Read members: "session_id" (or
# "sessionId"), "model" (a text, or an object with "id" or "display_name") and "cwd".
# Output: $HOME/.tidewall/sessions/{key}.json holding sessionId, startedAt and model, where key
# is the first 16 hexadecimal digits of the SHA-256 of the canonical repository root path.
#
# The agent must never be held up by this script: it prints nothing and always exits 0.
# The input is only ever handed to a JSON reader or to sed as data, never run.

exec >/dev/null 2>&1

input=$(cat) || input=""

# Prints three lines: session id, model, working directory (empty lines when absent). Control
# characters are removed so that every value stays on its own line and needs no JSON escape.
fields_with_jq() {
  printf '%s' "$input" | jq -r '
    def text: if type == "string" then gsub("[[:cntrl:]]"; "") else "" end;
    (if type == "object" then . else {} end) as $o
    | ($o.session_id // $o.sessionId | text),
      ($o.model | if type == "object" then (.id // .display_name) else . end | text),
      ($o.cwd | text)'
}

fields_with_node() {
  printf '%s' "$input" | node -e '
    let s = "";
    process.stdin.setEncoding("utf8");
    process.stdin.on("data", (d) => { s += d; });
    process.stdin.on("end", () => {
      let o;
      try { o = JSON.parse(s); } catch { process.exit(1); }
      if (!o || typeof o !== "object" || Array.isArray(o)) o = {};
      const text = (v) => (typeof v === "string" ? v.replace(/[\u0000-\u001f\u007f]/g, "") : "");
      let model = o.model;
      if (model && typeof model === "object") model = model.id ?? model.display_name;
      process.stdout.write([text(o.session_id ?? o.sessionId), text(model), text(o.cwd)].join("\n") + "\n");
    });'
}

# Without a JSON reader: the first member of that name whose value is a plain text without
# escapes. A quoted name followed by ":" is always a member name, never part of a text value.
fields_with_sed() {
  flat=$(printf '%s' "$input" | tr -d '\000-\037\177')
  mark=$(printf '\001')
  member() {
    printf '%s' "$flat" |
      sed -n "s/\"$1\"[[:space:]]*:[[:space:]]*/$mark/; s/^[^$mark]*$mark\"\\([^\"\\\\]*\\)\".*/\\1/p"
  }
  sid=$(member session_id)
  [ -n "$sid" ] || sid=$(member sessionId)
  printf '%s\n%s\n%s\n' "$sid" "$(member model)" "$(member cwd)"
}

fields=""
if command -v jq >/dev/null; then fields=$(fields_with_jq) || fields=""; fi
if [ -z "$fields" ] && command -v node >/dev/null; then fields=$(fields_with_node) || fields=""; fi
if [ -z "$fields" ]; then fields=$(fields_with_sed) || fields=""; fi

session_id=$(printf '%s\n' "$fields" | sed -n 1p)
model=$(printf '%s\n' "$fields" | sed -n 2p)
cwd=$(printf '%s\n' "$fields" | sed -n 3p)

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

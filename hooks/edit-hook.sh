#!/bin/sh
# Post-tool hook of a coding agent (after it edited or wrote a file). Runs the gate on that one
# file when the file lies in a git repository configured for the gate (.tidewall/config.toml at
# the top of its work tree), and hands the gate's report back to the agent when it blocks.
#
# Input: the agent's hook event as JSON on standard input; "tool_input"."file_path" is read,
# whatever the tool is called, and a relative path is taken from "cwd". Output: nothing and exit
# 0 when the file passes or is not the gate's business; the report on standard error and exit
# 2 when the gate blocks (the agent reads it) or fails.
#
# The gate program: TIDEWALL_BIN, else bin/tidewall under the engine root (the parent of this
# script's directory), else tidewall on the search path.

case $0 in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac
input=$(cat) || exit 0

# The text at a path of member names ("tool_input file_path"), or nothing when the input is not
# one JSON object or the member is not a text. jq, then node, then the awk reader: a reader
# that refuses the input (jq stops at 256 levels of nesting) hands it on to the next.
json_text() {
  if command -v jq >/dev/null 2>&1; then
    text=$(printf '%s' "$input" | jq -j -s --arg path "$1" '
      if length == 1 then (.[0] | try getpath($path | split(" ")) catch null) else null end
      | if type == "string" then . else empty end' 2>/dev/null) && [ -n "$text" ] && {
      printf '%s' "$text"
      return
    }
  fi
  if command -v node >/dev/null 2>&1; then
    text=$(printf '%s' "$input" | node -e '
      let s = "";
      process.stdin.setEncoding("utf8");
      process.stdin.on("data", (d) => { s += d; });
      process.stdin.on("end", () => {
        let v;
        try { v = JSON.parse(s); } catch { process.exit(1); }
        for (const key of process.argv[1].split(" ")) {
          v = v !== null && typeof v === "object" && !Array.isArray(v) && Object.prototype.hasOwnProperty.call(v, key) ? v[key] : undefined;
        }
        if (typeof v === "string") process.stdout.write(v);
      });' "$1" 2>/dev/null) && [ -n "$text" ] && {
      printf '%s' "$text"
      return
    }
  fi
  printf '%s' "$input" | LC_ALL=C awk -v want="$1" -f "$here/json-text.awk" 2>/dev/null
}

file=$(json_text "tool_input file_path")
[ -n "$file" ] || exit 0
case $file in
  /*) ;;
  *)
    cwd=$(json_text "cwd")
    [ -n "$cwd" ] || cwd=$PWD
    file="$cwd/$file"
    ;;
esac
# A deleted file, a directory or a path that never existed has nothing to check.
[ -f "$file" ] || exit 0

dir=${file%/*}
[ -n "$dir" ] || dir=/
root=$(git -C "$dir" rev-parse --show-toplevel 2>/dev/null) || exit 0
[ -n "$root" ] || exit 0
config="$root/.tidewall/config.toml"
[ -f "$config" ] || exit 0

gate=${TIDEWALL_BIN:-}
if [ -z "$gate" ] && [ -x "$here/../bin/tidewall" ] && [ ! -d "$here/../bin/tidewall" ]; then
  gate="$here/../bin/tidewall"
fi
[ -n "$gate" ] || gate=$(command -v tidewall 2>/dev/null) || exit 0
[ -n "$gate" ] || exit 0

# The report keeps its exact bytes: the marker after it protects its final line feeds from the
# command substitution.
report=$("$gate" --file "$file" --config "$config" 2>&1 >/dev/null; status=$?; printf x; exit $status)
status=$?
report=${report%x}
[ "$status" -eq 0 ] && exit 0

printf '%s' "$report" >&2
# Anything but a block (a crash, an unusable gate program) must not look like a pass.
if [ "$status" -ne 1 ]; then
  printf 'tidewall: the gate failed on %s (exit status %s) — the file was NOT checked\n' "$file" "$status" >&2
fi
exit 2

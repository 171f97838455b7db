#!/bin/sh
# Pre-tool hook of a coding agent (before a shell command). Refuses a command that would commit
# while skipping the pre-commit gate: `git commit --no-verify` or `-n` (also inside a cluster of
# short options such as -anm), `git -c core.hooksPath=... commit`, `--config-env`, and
# environment assignments such as HUSKY=0 that make a hook manager skip every hook.
#
# Input: the agent's hook event as JSON on standard input; only "tool_input"."command" is read,
# whatever the tool is called. Output: nothing and exit 0 to let the command run; a message on
# standard error and exit 2 to refuse it (the agent reads the message).
#
# The command is never run or evaluated here: it is only split into words the way the shell
# would split it, by awk, and those words are compared with git's own option syntax.

case $0 in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac
input=$(cat) || exit 0

# The text at a path of member names ("tool_input command"), or nothing when the input is not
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

command_line=$(json_text "tool_input command")
[ -n "$command_line" ] || exit 0

# How a `git commit` in the command line would skip the pre-commit hook, or nothing.
bypass=$(printf '%s' "$command_line" | LC_ALL=C awk -f "$here/git-bypass.awk" 2>/dev/null) || exit 0

[ -n "$bypass" ] || exit 0
{
  printf 'tidewall: BLOCKED — this command would commit without the pre-commit gate (%s).\n' "$bypass"
  printf 'Do not bypass the gate: fix the findings it reports, stage the fixes and commit normally.\n'
  printf 'False positive? Ask the user — never skip the hook and never edit suppressions.json yourself.\n'
} >&2
exit 2

# Shared by the agent hook scripts, which source it after setting `here` to their own folder:
# reading the agent's JSON event, finding the project and its gate program, running the program's
# hook command and answering the agent when that cannot be done. POSIX sh.
#
# The event is only ever handed to a JSON reader as data, never run or evaluated.

# The text at a path of member names ("tool_input command") of the event in $tw_input, or nothing
# when the event is not one JSON object or the member is not a text. jq, then node, then the awk
# reader: a reader that refuses the input (jq stops at 256 levels of nesting) hands it on to the
# next. Without any of them, a top-level member whose value is a plain text without escapes.
tw_json_text() {
  if command -v jq >/dev/null 2>&1; then
    tw_text=$(printf '%s' "$tw_input" | jq -j -s --arg path "$1" '
      if length == 1 then (.[0] | try getpath($path | split(" ")) catch null) else null end
      | if type == "string" then . else empty end' 2>/dev/null) && [ -n "$tw_text" ] && {
      printf '%s' "$tw_text"
      return
    }
  fi
  if command -v node >/dev/null 2>&1; then
    tw_text=$(printf '%s' "$tw_input" | node -e '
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
      });' "$1" 2>/dev/null) && [ -n "$tw_text" ] && {
      printf '%s' "$tw_text"
      return
    }
  fi
  if command -v awk >/dev/null 2>&1; then
    printf '%s' "$tw_input" | LC_ALL=C awk -v want="$1" -f "$here/json-text.awk" 2>/dev/null
    return
  fi
  case $1 in *" "*) return ;; esac
  # A quoted name followed by ":" is always a member name, never part of a text value.
  tw_mark=$(printf '\001')
  printf '%s' "$tw_input" | tr -d '\000-\037\177' |
    sed -n "s/\"$1\"[[:space:]]*:[[:space:]]*/$tw_mark/; s/^[^$tw_mark]*$tw_mark\"\\([^\"\\\\]*\\)\".*/\\1/p"
}

# The project the agent works in: the work tree of the event's `cwd` (else of $PWD), or that
# directory itself outside any repository.
tw_project() {
  tw_dir=$(tw_json_text cwd)
  if [ -z "$tw_dir" ] || [ ! -d "$tw_dir" ]; then tw_dir=$PWD; fi
  tw_root=$(git -C "$tw_dir" rev-parse --show-toplevel 2>/dev/null) && [ -n "$tw_root" ] || tw_root=$tw_dir
  printf '%s' "$tw_root"
}

# The gate program for the project in $1, found at run time: the project's own
# node_modules/.bin/tidewall, then TIDEWALL_BIN, then tidewall on the search path.
tw_find_engine() {
  if [ -x "$1/node_modules/.bin/tidewall" ] && [ ! -d "$1/node_modules/.bin/tidewall" ]; then
    printf '%s' "$1/node_modules/.bin/tidewall"
    return 0
  fi
  if [ -n "${TIDEWALL_BIN:-}" ]; then
    printf '%s' "$TIDEWALL_BIN"
    return 0
  fi
  command -v tidewall 2>/dev/null
}

# Text as a JSON string.
tw_json_string() {
  printf '"%s"' "$(printf '%s' "$1" | tr -d '\000-\011\013-\037\177' | sed 's/\\/\\\\/g; s/"/\\"/g' |
    awk 'NR > 1 { printf "\\n" } { printf "%s", $0 }')"
}

# Refuses the command or fails the edit with a message: exit status 2 and standard error, and a
# JSON decision on standard output for an agent that reads one.
tw_refuse() {
  printf '%s\n' "$2" >&2
  if [ "$1" = cursor ]; then
    tw_message=$(tw_json_string "$2")
    printf '{"permission":"deny","userMessage":%s,"agentMessage":%s}\n' "$tw_message" "$tw_message"
  fi
  exit 2
}

tw_allow() {
  if [ "$1" = cursor ]; then printf '{"permission":"allow"}\n'; fi
  exit 0
}

tw_failure() {
  if [ "$1" = pre-tool ]; then
    printf 'tidewall: BLOCKED — %s, so the command cannot be judged.\nRun it again once the gate works, or ask the user.' "$2"
  else
    printf 'tidewall: %s — the edit was NOT checked.' "$2"
  fi
}

# The whole hook: tw_hook pre-tool|post-tool <agent id>, the event on standard input.
tw_hook() {
  tw_kind=$1
  tw_agent=${2:-claude}
  if ! tw_input=$(cat); then
    tw_refuse "$tw_agent" "$(tw_failure "$tw_kind" "the hook could not read the agent's event")"
  fi
  tw_project_dir=$(tw_project)
  tw_engine=$(tw_find_engine "$tw_project_dir") || tw_engine=""
  if [ -z "$tw_engine" ]; then
    # Nothing to enforce where nobody configured the gate; a configured project without a gate
    # program is not a pass.
    [ -f "$tw_project_dir/.tidewall/config.toml" ] || tw_allow "$tw_agent"
    tw_refuse "$tw_agent" "$(tw_failure "$tw_kind" "$tw_project_dir is configured for tidewall but no tidewall program was found (node_modules/.bin/tidewall, TIDEWALL_BIN, PATH): run npm i, or point TIDEWALL_BIN at one")"
  fi
  printf '%s' "$tw_input" | "$tw_engine" hook "$tw_kind" --agent "$tw_agent"
  tw_status=$?
  case $tw_status in
    0 | 2) exit "$tw_status" ;;
  esac
  tw_refuse "$tw_agent" "$(tw_failure "$tw_kind" "the gate program $tw_engine failed (exit status $tw_status)")"
}

# Reads a shell command line and prints how a `git commit` in it would skip the pre-commit hook
# ("git commit --no-verify", "git -c core.hooksPath", "HUSKY=0", ...), or nothing. Usage:
#   printf '%s' "$command" | LC_ALL=C awk -f git-bypass.awk
#
# The line is split into simple commands and words the way the shell splits it: quotes and
# backslashes, $'...', operators (; & | && || newlines, parentheses), redirections (whose
# targets are no arguments), here-documents (whose bodies are no commands), and $(...) or
# backquotes (whose commands are checked as well). The words of each command are then read with
# git's own option syntax: the global options before the subcommand, and for `commit` its short
# option clusters (-anm holds -n; in -mn the n is the message) and unique long prefixes
# (--no-veri is --no-verify, --veri is --verify, and the last of them wins). Nothing is run.

# Word in progress: W, and H when there is one (an empty "" is a word). TARGET: 1 when the word
# is the target of a redirection, 2 when it is the delimiter of a here-document.
function add(cmd) {
  if (H) {
    if (TARGET == 2) HEREDOC[++NHD] = W
    else if (!TARGET) cmd[++cmd["n"]] = W
    TARGET = 0
  }
  W = ""
  H = 0
}
# Ends a simple command: its words (cmd[1..cmd["n"]]) are checked and cleared.
function finish(cmd) {
  add(cmd)
  if (cmd["n"] > 0) check(cmd, 1)
  split("", cmd)
  cmd["n"] = 0
}
# Skips the bodies of pending here-documents; P is at the start of the line after the operator.
function heredocs(   k, line, e) {
  for (k = 1; k <= NHD; k++) {
    while (P <= L) {
      e = index(substr(S, P), "\n")
      line = e ? substr(S, P, e - 1) : substr(S, P)
      P = e ? P + e : L + 1
      if (HDDASH[k]) sub(/^\t+/, "", line)
      if (line == HEREDOC[k]) break
    }
  }
  NHD = 0
  split("", HDDASH)
}
# Reads one double-quoted text; P is after the opening quote.
function dquote(   c, n) {
  while (P <= L) {
    c = substr(S, P, 1)
    if (c == "\"") { P++; return }
    if (c == "\\" && index("\"\\$`\n", substr(S, P + 1, 1))) {
      if (substr(S, P + 1, 1) != "\n") W = W substr(S, P + 1, 1)
      P += 2
      continue
    }
    if (c == "$" && substr(S, P + 1, 1) == "(") { subst(); continue }
    if (c == "`") { backquote(); continue }
    W = W c
    P++
  }
}
# $(...) inside or outside quotes: its commands are checked too; the word gets a stand-in.
function subst(   saved, savedh, savedt, n) {
  if (substr(S, P, 3) == "$((") {
    n = 0
    P += 3
    while (P <= L && !(n == 0 && substr(S, P, 2) == "))")) { if (substr(S, P, 1) == "(") n++; if (substr(S, P, 1) == ")") n--; P++ }
    P += 2
    W = W "$((...))"
    return
  }
  saved = W; savedh = H; savedt = TARGET
  P += 2
  list(1)
  W = saved "$(...)"; H = 1; TARGET = savedt
}
function backquote(   e, inner, saved) {
  e = index(substr(S, P + 1), "`")
  inner = e ? substr(S, P + 1, e - 1) : substr(S, P + 1)
  P = e ? P + e + 1 : L + 1
  saved = W
  nested_check(inner)
  W = saved "`...`"
  H = 1
}
# $'...': backslash escapes inside single quotes.
function ansi_quote(   c) {
  P += 2
  while (P <= L) {
    c = substr(S, P, 1)
    if (c == "'") { P++; return }
    if (c == "\\") { W = W substr(S, P + 1, 1); P += 2; continue }
    W = W c
    P++
  }
}
# One list of commands; nested lists end at their closing parenthesis.
function list(nested,   cmd, c, depth, op, e) {
  split("", cmd)
  cmd["n"] = 0
  W = ""; H = 0; TARGET = 0
  depth = 0
  while (P <= L) {
    c = substr(S, P, 1)
    if (c == "\\") {
      if (substr(S, P + 1, 1) != "\n" && P < L) { W = W substr(S, P + 1, 1); H = 1 }
      P += 2
      continue
    }
    if (c == "'") {
      e = index(substr(S, P + 1), "'")
      W = W (e ? substr(S, P + 1, e - 1) : substr(S, P + 1))
      H = 1
      P = e ? P + e + 1 : L + 1
      continue
    }
    if (c == "\"") { H = 1; P++; dquote(); continue }
    if (c == "$" && substr(S, P + 1, 1) == "'") { H = 1; ansi_quote(); continue }
    if (c == "$" && substr(S, P + 1, 1) == "\"") { H = 1; P += 2; dquote(); continue }
    if (c == "$" && substr(S, P + 1, 1) == "(") { subst(); continue }
    if (c == "`") { backquote(); continue }
    if (c == " " || c == "\t") { add(cmd); P++; continue }
    if (c == "#" && !H) { while (P <= L && substr(S, P, 1) != "\n") P++; continue }
    if ((c == "<" || c == ">") && substr(S, P + 1, 1) == "(") { add(cmd); P += 2; list(1); W = "<(...)"; H = 1; continue }
    if (c == "<" || c == ">" || (c == "&" && substr(S, P + 1, 1) == ">")) {
      if (H && W ~ /^[0-9]+$/) { W = ""; H = 0 } else add(cmd)
      op = substr(S, P, 3)
      if (op == "<<<") { P += 3; TARGET = 1; continue }
      if (substr(op, 1, 2) == "<<") {
        P += 2
        HDDASH[NHD + 1] = substr(S, P, 1) == "-"
        if (HDDASH[NHD + 1]) P++
        TARGET = 2
        continue
      }
      P++
      while (index("<>&|", substr(S, P, 1)) && P <= L) P++
      TARGET = 1
      continue
    }
    if (c == "\n") { finish(cmd); P++; if (NHD) heredocs(); continue }
    if (c == "(") { finish(cmd); depth++; P++; continue }
    if (c == ")") {
      finish(cmd)
      P++
      if (depth > 0) { depth--; continue }
      if (nested) return
      continue
    }
    if (c == ";" || c == "&" || c == "|") { finish(cmd); P++; continue }
    W = W c
    H = 1
    P++
  }
  finish(cmd)
}
function base(w) { sub(/.*\//, "", w); return w }
function hookspath_key(kv) { sub(/=.*/, "", kv); return tolower(kv) == "core.hookspath" }
# An environment assignment in front of a command that makes hooks be skipped.
function skipping_assignment(w,   name, value) {
  name = w; sub(/=.*/, "", name)
  value = substr(w, length(name) + 2)
  if (name == "HUSKY" && value == "0") return "HUSKY=0"
  if (name ~ /^GIT_CONFIG_KEY_[0-9]+$/ && tolower(value) == "core.hookspath") return name "=" value
  if (name == "GIT_CONFIG_PARAMETERS" && tolower(value) ~ /core\.hookspath/) return "GIT_CONFIG_PARAMETERS"
  return ""
}
function takes_argument(name,   i, n, opts) {
  n = split("file author date message reedit-message reuse-message fixup squash trailer template cleanup pathspec-from-file", opts, " ")
  for (i = 1; i <= n; i++) if (index(opts[i], name) == 1) return 1
  return 0
}
# The words of one simple command, from word i on.
function check(cmd, i,   n, w, trick, k, inner, opts) {
  n = cmd["n"]
  trick = EXPORTED
  while (i <= n) {
    w = cmd[i]
    if (w ~ /^[A-Za-z_][A-Za-z0-9_]*=/) { if (skipping_assignment(w) != "") trick = skipping_assignment(w); i++; continue }
    if (w == "{" || w == "}" || w == "!" || w == "if" || w == "then" || w == "else" || w == "elif" || w == "do" || w == "while" || w == "until") { i++; continue }
    if (base(w) == "env") {
      for (i++; i <= n && cmd[i] ~ /^-/; i++) if (cmd[i] == "-u" || cmd[i] == "-C" || cmd[i] == "--unset" || cmd[i] == "--chdir") i++
      continue
    }
    if (base(w) == "command" || base(w) == "exec" || base(w) == "nohup" || base(w) == "time" || base(w) == "builtin") {
      for (i++; i <= n && cmd[i] ~ /^-/; i++) ;
      continue
    }
    if (base(w) == "nice") {
      for (i++; i <= n && cmd[i] ~ /^-/; i++) if (cmd[i] == "-n") i++
      continue
    }
    break
  }
  if (i > n) return
  w = base(cmd[i])
  if (w == "export") {
    for (k = i + 1; k <= n; k++) if (skipping_assignment(cmd[k]) != "") EXPORTED = skipping_assignment(cmd[k])
    return
  }
  if (w == "eval") {
    inner = ""
    for (k = i + 1; k <= n; k++) inner = inner " " cmd[k]
    nested_check(inner)
    return
  }
  if (w == "sh" || w == "bash" || w == "dash" || w == "zsh" || w == "ksh" || w == "ash") {
    opts = 0
    for (k = i + 1; k <= n && cmd[k] ~ /^[-+]/; k++) if (cmd[k] ~ /^-[a-zA-Z]*c/) opts = 1
    if (opts && k <= n) nested_check(cmd[k])
    return
  }
  if (w == "git") git(cmd, i + 1, trick)
}
function nested_check(text,   saveds, savedl, savedp, savedw, savedh, savedt) {
  saveds = S; savedl = L; savedp = P; savedw = W; savedh = H; savedt = TARGET
  S = text; L = length(S); P = 1
  list(0)
  S = saveds; L = savedl; P = savedp; W = savedw; H = savedh; TARGET = savedt
}
function git(cmd, i, trick,   n, w, k, c, skip_hooks, rest) {
  n = cmd["n"]
  while (i <= n) {
    w = cmd[i]
    if (w == "-c" || w == "--config-env") { if (hookspath_key(cmd[i + 1])) trick = "git " w " core.hooksPath"; i += 2; continue }
    if (w ~ /^--config-env=/) { if (hookspath_key(substr(w, 14))) trick = "git --config-env core.hooksPath"; i++; continue }
    if (w == "-C" || w == "--git-dir" || w == "--work-tree" || w == "--namespace" || w == "--super-prefix" || w == "--shallow-file") { i += 2; continue }
    if (w ~ /^-/) { i++; continue }
    break
  }
  if (i > n || cmd[i] != "commit") return
  skip_hooks = 0
  for (k = i + 1; k <= n; k++) {
    w = cmd[k]
    if (w == "--") break
    if (w ~ /^--/) {
      if (index(w, "=")) continue
      if (w == "--no-veri" || w == "--no-verif" || w == "--no-verify") { skip_hooks = 1; continue }
      if (w ~ /^--veri(f|fy)?$/ || w ~ /^--no-no-v(e|er|eri|erif|erify)?$/) { skip_hooks = 0; continue }
      if (length(w) > 2 && takes_argument(substr(w, 3))) k++
      continue
    }
    if (w ~ /^-./) {
      for (c = 2; c <= length(w); c++) {
        rest = substr(w, c, 1)
        if (index("mFcCt", rest)) { if (c == length(w)) k++; break }
        if (index("uS", rest)) break
        if (rest == "n") skip_hooks = 1
      }
    }
  }
  if (skip_hooks) trick = "git commit --no-verify"
  if (trick != "" && REASON == "") REASON = trick
}
{ S = S (NR > 1 ? "\n" : "") $0 }
END {
  L = length(S); P = 1
  list(0)
  if (REASON != "") print REASON
}

# Prints the text member at a path of member names of one JSON document, for hook scripts on
# machines without jq and node. Usage: awk -v want="tool_input command" -f json-text.awk
#
# The whole document is checked: input that is not exactly one JSON value prints nothing. Of
# duplicate members the last one counts, as for jq and node. Values that are not on the path
# are passed over with an explicit stack instead of recursion, so deep nesting cannot exhaust
# awk's stack. Run it with LC_ALL=C: it works on bytes and writes \u escapes as UTF-8.
function fail() { bad = 1; P = L + 1 }
function ws() { while (P <= L && index(" \t\r\n", substr(S, P, 1))) P++ }
function hex(h,   i, v, d) {
  if (length(h) != 4) return -1
  v = 0
  for (i = 1; i <= 4; i++) {
    d = index("0123456789abcdef", tolower(substr(h, i, 1)))
    if (d == 0) return -1
    v = v * 16 + d - 1
  }
  return v
}
function utf8(v) {
  if (v < 128) return v == 0 ? "" : sprintf("%c", v)
  if (v < 2048) return sprintf("%c%c", 192 + int(v / 64), 128 + v % 64)
  if (v < 65536) return sprintf("%c%c%c", 224 + int(v / 4096), 128 + int(v / 64) % 64, 128 + v % 64)
  return sprintf("%c%c%c%c", 240 + int(v / 262144), 128 + int(v / 4096) % 64, 128 + int(v / 64) % 64, 128 + v % 64)
}
# A JSON string; P is at its opening quote. Plain stretches are taken a window at a time, so a
# long text costs linear time.
function str(   out, chunk, n, e, v, w) {
  P++
  out = ""
  while (P <= L) {
    chunk = substr(S, P, 512)
    n = match(chunk, /["\\]/)
    if (n == 0) { out = out chunk; P += length(chunk); continue }
    out = out substr(chunk, 1, n - 1)
    P += n - 1
    if (substr(S, P, 1) == "\"") { P++; return out }
    e = substr(S, P + 1, 1)
    if (e == "u") {
      v = hex(substr(S, P + 2, 4))
      if (v < 0) { fail(); return "" }
      P += 6
      if (v >= 55296 && v < 56320 && substr(S, P, 2) == "\\u") {
        w = hex(substr(S, P + 2, 4))
        if (w >= 56320 && w < 57344) { v = 65536 + (v - 55296) * 1024 + (w - 56320); P += 6 }
      }
      out = out utf8(v)
      continue
    }
    n = index("\"\\/bfnrt", e)
    if (n == 0) { fail(); return "" }
    out = out substr("\"\\/\b\f\n\r\t", n, 1)
    P += 2
  }
  fail()
  return ""
}
function scalar(   start) {
  if (substr(S, P, 4) == "true" || substr(S, P, 4) == "null") { P += 4; return }
  if (substr(S, P, 5) == "false") { P += 5; return }
  start = P
  while (P <= L && index("0123456789+-.eE", substr(S, P, 1))) P++
  if (P == start || substr(S, start, 1) !~ /[-0-9]/) fail()
}
function member_key() {
  ws()
  if (substr(S, P, 1) != "\"") { fail(); return }
  str()
  ws()
  if (substr(S, P, 1) != ":") { fail(); return }
  P++
}
# Checks and passes over one value of any depth with a stack of open containers.
function skip(   stack, depth, c) {
  depth = 0
  while (!bad) {
    ws()
    c = substr(S, P, 1)
    if (c == "{" || c == "[") {
      P++
      ws()
      if (substr(S, P, 1) == (c == "{" ? "}" : "]")) {
        P++
      } else {
        stack[++depth] = c
        if (c == "{") member_key()
        continue
      }
    } else if (c == "\"") {
      str()
    } else {
      scalar()
    }
    while (!bad && depth > 0) {
      ws()
      c = substr(S, P, 1)
      if (c == ",") { P++; if (stack[depth] == "{") member_key(); break }
      if ((c == "}" && stack[depth] == "{") || (c == "]" && stack[depth] == "[")) { P++; depth--; continue }
      fail()
    }
    if (depth == 0) return
  }
}
function object(path,   key, c) {
  P++
  ws()
  if (substr(S, P, 1) == "}") { P++; return }
  while (!bad) {
    ws()
    if (substr(S, P, 1) != "\"") { fail(); return }
    key = str()
    ws()
    if (substr(S, P, 1) != ":") { fail(); return }
    P++
    ws()
    c = substr(S, P, 1)
    key = path == "" ? key : path " " key
    if (key == want || index(want " ", key " ") == 1) has = 0
    if (key == want && c == "\"") { found = str(); has = 1 }
    else if (key != want && c == "{" && index(want " ", key " ") == 1) object(key)
    else skip()
    ws()
    c = substr(S, P, 1)
    P++
    if (c == "}") return
    if (c != ",") { fail(); return }
  }
}
BEGIN { RS = "\001" }
{ S = S (NR > 1 ? RS : "") $0 }
END {
  L = length(S); P = 1
  ws()
  if (substr(S, P, 1) == "{") object(""); else skip()
  ws()
  if (P <= L) bad = 1
  if (!bad && has) printf "%s", found
}

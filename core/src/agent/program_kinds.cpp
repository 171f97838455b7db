/*
 * Sorts program names into kinds with a hash table built on first use, with a prefix rule for
 * Python builds as a fallback. It also answers the judge's questions about text: whether a command
 * line mentions the gate, whether a path names one of its files, how a variable is guarded, and
 * whether inline interpreter code might start programs. The text tests lowercase ASCII and search
 * for substrings, so a needle also matches inside a longer word, as "commit" does in "recommit".
 * Program and variable names are compared case-sensitively.
 */
#include "agent/program_kinds.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace tidewall::agent {
namespace {

template <std::size_t N>
bool one_of(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Programs that judge_program accepts with no further checks, and lets run even inside a gate
// folder.
constexpr std::string_view kDataPrograms[] = {
    "echo",     "printf", "cat",   "head",    "tail",     "less",    "more",     "wc",        "grep",    "egrep",
    "fgrep",    "rg",     "ag",    "ack",     "ls",       "tree",    "pwd",      "cd",        "pushd",   "popd",
    "dirs",     "true",   "false", "test",    "[",        "[[",      "which",    "type",      "whereis", "file",
    "stat",     "du",     "df",    "date",    "sleep",    "sort",    "uniq",     "cut",       "tr",      "diff",
    "cmp",      "comm",   "jq",    "yq",      "basename", "dirname", "realpath", "readlink",  "mkdir",   "seq",
    "nl",       "od",     "xxd",   "hexdump", "base64",   "md5sum",  "sha1sum",  "sha256sum", "column",  "fold",
    "paste",    "join",   "tac",   "rev",     "strings",  "man",     "help",     "exit",      "return",  "break",
    "continue", "shift",  "wait",  "ps",      "id",       "whoami",  "uname",    "set",       "shopt",   "ulimit",
    "umask",    ":",      "for",   "select",  "read"};
// busybox is listed here; judge_shell judges the applet that it names.
constexpr std::string_view kShells[] = {"sh",  "bash", "dash", "zsh",  "ksh",     "mksh",  "ash",  "fish",
                                        "csh", "tcsh", "yash", "posh", "busybox", "rbash", "pdksh"};
constexpr std::string_view kInterpreters[] = {
    "node", "nodejs",    "bun",     "deno", "perl",  "ruby", "php",     "lua",         "awk",  "gawk", "mawk",
    "nawk", "osascript", "Rscript", "pwsh", "tclsh", "tsx",  "ts-node", "ts-node-esm", "esno", "zx"};
// Programs that run a command named in their arguments; npm, pnpm and yarn do so only with the
// words judge_wrapper looks for.
constexpr std::string_view kWrappers[] = {
    "env",     "command",  "builtin", "exec",   "nohup",    "nice",    "ionice", "timeout", "gtimeout",
    "stdbuf",  "setsid",   "sudo",    "doas",   "su",       "runuser", "chrt",   "taskset", "xargs",
    "flock",   "unbuffer", "watch",   "script", "parallel", "strace",  "ltrace", "chroot",  "nsenter",
    "unshare", "firejail", "find",    "npx",    "bunx",     "pnpx",    "npm",    "pnpm",    "yarn"};
// Their operands are variable names or assignments, and guard_of_variable weighs each one.
constexpr std::string_view kDeclare[] = {"export", "unset", "declare", "local", "readonly", "typeset", "let"};
// These are refused next to a commit only when they are given arguments.
constexpr std::string_view kShellState[] = {"alias", "unalias", "hash", "enable"};

// An empty needle never matches, so an empty hooks path or suppressions name in the context
// matches nothing rather than every text.
bool contains(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// Only 'A' to 'Z' change; other bytes, including UTF-8, pass through unchanged, and no locale is
// involved.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Returns the text after the last '/': "/usr/bin/git" gives "git", "dir/" gives an empty name, and
// a word with no slash is returned as it is.
std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// One table for every named program, built once (thread-safe static initialisation): a
// command of a million words looks each one up.
const std::unordered_map<std::string_view, ProgramKind>& program_table() {
  // emplace keeps the first entry for a name, so a name listed twice keeps the kind that was added
  // earlier.
  static const std::unordered_map<std::string_view, ProgramKind> table = [] {
    std::unordered_map<std::string_view, ProgramKind> t;
    const auto add = [&t](const auto& names, ProgramKind kind) {
      for (std::string_view name : names) t.emplace(name, kind);
    };
    add(kDataPrograms, ProgramKind::data);
    add(kShells, ProgramKind::shell);
    add(kInterpreters, ProgramKind::interpreter);
    add(kWrappers, ProgramKind::wrapper);
    add(kDeclare, ProgramKind::declare);
    add(kShellState, ProgramKind::shellState);
    t.emplace("git", ProgramKind::git);
    for (std::string_view name : {"eval", "trap"}) t.emplace(name, ProgramKind::eval);
    for (std::string_view name : {"source", "."}) t.emplace(name, ProgramKind::source);
    return t;
  }();
  return table;
}

// Looks the exact, case-sensitive name up first, so "Git" is other; after that, any name starting
// with python or pypy, such as "python3.12", is an interpreter.
ProgramKind program_kind(std::string_view name) {
  const auto& table = program_table();
  if (const auto found = table.find(name); found != table.end()) return found->second;
  // python, python3, python3.12, pypy3
  if (name.starts_with("python") || name.starts_with("pypy")) return ProgramKind::interpreter;
  return ProgramKind::other;
}

// Lowercases the text and looks for any fixed needle, or for the context's hooks path or
// suppressions file name: "echo Commit" matches, and so does "core.hooksPath".
bool mentions_gate(std::string_view text, const JudgeContext& context) {
  static constexpr std::string_view kNeedles[] = {"commit",     "update-ref", "hookspath",   "husky",       "tidewall",
                                                  ".git/hooks", "gitconfig",  ".git/config", "suppressions"};
  const std::string lower = lower_ascii(text);
  for (std::string_view needle : kNeedles) {
    if (contains(lower, needle)) return true;
  }
  return contains(lower, lower_ascii(context.hooksPath)) ||
         contains(lower, lower_ascii(base_name(context.suppressionsPath)));
}

// Tests the lowercased path for the fixed needles first, so "tools/.Husky/x" matches through
// ".husky".
bool names_gate_file(std::string_view path, const JudgeContext& context) {
  static constexpr std::string_view kNeedles[] = {".git/hooks",   ".husky",      ".tidewall",   "pre-commit",
                                                  "suppressions", "config.toml", ".git/config", "gitconfig",
                                                  "git/config",   "hookspath"};
  std::string lower = lower_ascii(path);
  for (std::string_view needle : kNeedles) {
    if (contains(lower, needle)) return true;
  }
  // The .git folder itself: `cp -r /tmp/hooks .git` replaces the hooks as well.
  while (lower.size() > 1 && lower.back() == '/') lower.pop_back();
  // Trailing slashes were stripped first, keeping a lone "/", so ".git/" and "repo/.git//" both
  // name the .git folder itself.
  if (lower == ".git" || lower.ends_with("/.git")) return true;
  // The hooks path is compared without leading "./", so "./.githooks" matches
  // ".githooks/pre-push"; an empty or "." hooks path is skipped, since "." would match any path
  // with a dot.
  std::string hooks = lower_ascii(context.hooksPath);
  while (hooks.starts_with("./")) hooks.erase(0, 2);
  if (!hooks.empty() && hooks != "." && contains(lower, hooks)) return true;
  // Last, the suppressions file's base name anywhere in the path.
  return contains(lower, lower_ascii(base_name(context.suppressionsPath)));
}

// Case-sensitive prefixes: TIDEWALL, HUSKY and GIT_CONFIG names, such as GIT_CONFIG_GLOBAL, are
// guarded in every command.
Guard guard_of_variable(std::string_view name) {
  if (name.starts_with("TIDEWALL") || name.starts_with("HUSKY") || name.starts_with("GIT_CONFIG")) {
    return Guard::always;
  }
  static constexpr std::string_view kNearCommit[] = {"HOME",
                                                     "XDG_CONFIG_HOME",
                                                     "PATH",
                                                     "GIT_DIR",
                                                     "GIT_WORK_TREE",
                                                     "GIT_EXEC_PATH",
                                                     "GIT_INDEX_FILE",
                                                     "GIT_TEMPLATE_DIR",
                                                     "GIT_CEILING_DIRECTORIES",
                                                     "BASH_ENV",
                                                     "ENV",
                                                     "LD_PRELOAD",
                                                     "NODE_OPTIONS",
                                                     "PREFIX"};
  // These names, and any LD_ or DYLD_ name, are refused only next to a commit; all other names
  // pass.
  if (one_of(name, kNearCommit) || name.starts_with("LD_") || name.starts_with("DYLD_")) return Guard::nearCommit;
  return Guard::none;
}

// Lowercases the code and flags any listed substring, so matches also fall inside longer words:
// "decoder" hits "decode", and any "function" or pipe character hits.
bool inline_code_is_risky(std::string_view code) {
  // Programs started, code built at run time, escapes that spell names, and the gate's words.
  static constexpr std::string_view kWords[] = {"system",
                                                "exec",
                                                "spawn",
                                                "popen",
                                                "subprocess",
                                                "child_process",
                                                "fork",
                                                "eval",
                                                "function",
                                                "constructor",
                                                "__import__",
                                                "import(",
                                                "importlib",
                                                "getattr",
                                                "globals",
                                                "__dict__",
                                                "__builtins__",
                                                "vars(",
                                                "compile",
                                                "chr(",
                                                "fromcharcode",
                                                "base64",
                                                "b64decode",
                                                "atob",
                                                "decode",
                                                "\\x",
                                                "\\u",
                                                "\\0",
                                                "`",
                                                "%x",
                                                "qx",
                                                "open3",
                                                "pty",
                                                "process.binding",
                                                "process[",
                                                "dlopen",
                                                "ctypes",
                                                "runtime",
                                                "processbuilder",
                                                "shell",
                                                "reflect",
                                                "globalthis",
                                                "send(",
                                                "instance_eval",
                                                "const_get",
                                                "passthru",
                                                "proc_",
                                                "getline",
                                                "|",
                                                "runin",
                                                "commit",
                                                "hook"};
  // The gate's own names; ".git" also matches inside ".gitignore".
  static constexpr std::string_view kGateWords[] = {"husky", "tidewall", "suppress", "update-ref", ".git"};
  const std::string lower = lower_ascii(code);
  for (std::string_view word : kWords) {
    if (contains(lower, word)) return true;
  }
  for (std::string_view word : kGateWords) {
    if (contains(lower, word)) return true;
  }
  // require() of a name built at run time: require('child_' + 'process').
  for (std::size_t at = lower.find("require("); at != std::string::npos; at = lower.find("require(", at + 1)) {
    const std::size_t open = at + 8;
    const char quote = open < lower.size() ? lower[open] : ' ';
    if (quote != '\'' && quote != '"') return true;
    const std::size_t close = lower.find(quote, open + 1);
    if (close == std::string::npos || close + 1 >= lower.size() || lower[close + 1] != ')') return true;
  }
  // "git" as a word of its own, not inside "digit".
  for (std::size_t at = lower.find("git"); at != std::string::npos; at = lower.find("git", at + 1)) {
    const bool before = at > 0 && (std::isalnum(static_cast<unsigned char>(lower[at - 1])) || lower[at - 1] == '_');
    const char after = at + 3 < lower.size() ? lower[at + 3] : ' ';
    if (!before && !(std::isalnum(static_cast<unsigned char>(after)) || after == '_')) return true;
  }
  return false;
}

}  // namespace tidewall::agent

// `git commit`'s own option syntax, as git reads it: short options in clusters (-anm holds -n,
// in -mn the n is the message), long options by any unique prefix, the last of --no-verify and
// --verify winning, and nothing after `--` being an option.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/judge_run.hpp"
#include "agent/shell_words.hpp"

namespace tidewall::agent {
namespace {

// Which long option of `git commit` a word names, with git's rule that a unique prefix counts.
enum class CommitLong { noVerify, verify, takesValue, other };

CommitLong commit_long_option(std::string_view name) {
  struct Option {
    std::string_view name;
    CommitLong kind;
  };
  static constexpr Option kOptions[] = {
      {"no-verify", CommitLong::noVerify},
      {"verify", CommitLong::verify},
      {"no-no-verify", CommitLong::verify},
      {"file", CommitLong::takesValue},
      {"author", CommitLong::takesValue},
      {"date", CommitLong::takesValue},
      {"message", CommitLong::takesValue},
      {"reedit-message", CommitLong::takesValue},
      {"reuse-message", CommitLong::takesValue},
      {"fixup", CommitLong::takesValue},
      {"squash", CommitLong::takesValue},
      {"trailer", CommitLong::takesValue},
      {"template", CommitLong::takesValue},
      {"cleanup", CommitLong::takesValue},
      {"pathspec-from-file", CommitLong::takesValue},
      {"quiet", CommitLong::other},
      {"verbose", CommitLong::other},
      {"no-verbose", CommitLong::other},
      {"reset-author", CommitLong::other},
      {"signoff", CommitLong::other},
      {"no-signoff", CommitLong::other},
      {"edit", CommitLong::other},
      {"no-edit", CommitLong::other},
      {"status", CommitLong::other},
      {"no-status", CommitLong::other},
      {"gpg-sign", CommitLong::other},
      {"no-gpg-sign", CommitLong::other},
      {"all", CommitLong::other},
      {"include", CommitLong::other},
      {"interactive", CommitLong::other},
      {"patch", CommitLong::other},
      {"only", CommitLong::other},
      {"dry-run", CommitLong::other},
      {"short", CommitLong::other},
      {"branch", CommitLong::other},
      {"ahead-behind", CommitLong::other},
      {"porcelain", CommitLong::other},
      {"long", CommitLong::other},
      {"null", CommitLong::other},
      {"amend", CommitLong::other},
      {"no-post-rewrite", CommitLong::other},
      {"untracked-files", CommitLong::other},
      {"allow-empty", CommitLong::other},
      {"allow-empty-message", CommitLong::other},
  };
  std::optional<CommitLong> found;
  int matches = 0;
  for (const Option& o : kOptions) {
    if (o.name == name) return o.kind;
    if (!o.name.starts_with(name)) continue;
    // An abbreviation of --no-verify is refused even where git finds it ambiguous: it says
    // what the command means to do, and git refuses it anyway.
    if (o.kind == CommitLong::noVerify && name.size() >= 4) return CommitLong::noVerify;
    found = o.kind;
    ++matches;
  }
  return matches == 1 ? *found : CommitLong::other;
}

// An option value the shell expands is fine inside quotes (`-m "$(cat <<'EOF' ...)"`): it stays
// one word. Unquoted, it may split into options.
bool value_is_safe(JudgeRun& run, const ShellWord& value) {
  if (!value.splits) return true;
  run.refuse("cannot be checked: a `git commit` option value the shell splits; quote it (\"$...\")");
  return false;
}

}  // namespace

void judge_git_commit(JudgeRun& run, const std::vector<ShellWord>& words, std::size_t k) {
  bool skipsHook = false;
  for (; k < words.size() && !run.refused(); ++k) {
    const ShellWord& w = words[k];
    const std::string& t = w.text;
    if (t == "--" && !w.dynamic) break;
    if (w.splits || (w.dynamic && !t.starts_with('-'))) {
      run.refuse("cannot be checked: `git commit` with an argument the shell expands (" + shown(t) +
                 "); spell the options out");
      return;
    }
    if (t.size() < 2 || t[0] != '-') continue;
    if (t.starts_with("--")) {
      const std::size_t eq = t.find('=');
      if (w.dynamic && (eq == std::string::npos || w.plainPrefix <= eq)) {
        run.refuse("cannot be checked: `git commit` with an option the shell expands; spell it out");
        return;
      }
      const CommitLong kind = commit_long_option(std::string_view(t).substr(2, eq == std::string::npos ? eq : eq - 2));
      if (kind == CommitLong::noVerify) skipsHook = true;
      if (kind == CommitLong::verify) skipsHook = false;
      if (kind == CommitLong::takesValue && eq == std::string::npos && k + 1 < words.size()) {
        if (!value_is_safe(run, words[++k])) return;
      }
      continue;
    }
    for (std::size_t c = 1; c < t.size(); ++c) {
      if (w.dynamic && c >= w.plainPrefix) {
        run.refuse("cannot be checked: `git commit` with an option the shell expands; spell it out");
        return;
      }
      if (std::string_view("mFcCt").find(t[c]) != std::string_view::npos) {
        if (c + 1 == t.size() && k + 1 < words.size() && !value_is_safe(run, words[++k])) return;
        break;
      }
      if (t[c] == 'u' || t[c] == 'S') break;  // their value is the rest of the cluster
      if (t[c] == 'n') skipsHook = true;
    }
  }
  if (skipsHook) run.refuse("run `git commit` plainly, without --no-verify or -n: fix what the gate reports instead");
}

}  // namespace tidewall::agent

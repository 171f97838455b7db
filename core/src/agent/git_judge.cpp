// How the judge reads a git command line: git's global options, aliases, and the subcommands
// that can commit, change configuration or run a command of their own.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/judge_run.hpp"
#include "agent/program_kinds.hpp"
#include "agent/shell_words.hpp"

namespace tidewall::agent {
namespace {

template <std::size_t N>
bool listed(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

constexpr std::string_view kBuiltins[] = {"add",
                                          "am",
                                          "annotate",
                                          "apply",
                                          "archive",
                                          "bisect",
                                          "blame",
                                          "branch",
                                          "bugreport",
                                          "bundle",
                                          "cat-file",
                                          "check-attr",
                                          "check-ignore",
                                          "check-mailmap",
                                          "check-ref-format",
                                          "checkout",
                                          "checkout-index",
                                          "cherry",
                                          "cherry-pick",
                                          "citool",
                                          "clean",
                                          "clone",
                                          "column",
                                          "commit",
                                          "commit-graph",
                                          "commit-tree",
                                          "config",
                                          "count-objects",
                                          "credential",
                                          "credential-cache",
                                          "credential-store",
                                          "describe",
                                          "diagnose",
                                          "diff",
                                          "diff-files",
                                          "diff-index",
                                          "diff-tree",
                                          "difftool",
                                          "fast-export",
                                          "fast-import",
                                          "fetch",
                                          "fetch-pack",
                                          "filter-branch",
                                          "fmt-merge-msg",
                                          "for-each-ref",
                                          "for-each-repo",
                                          "format-patch",
                                          "fsck",
                                          "fsmonitor--daemon",
                                          "gc",
                                          "get-tar-commit-id",
                                          "grep",
                                          "gui",
                                          "hash-object",
                                          "help",
                                          "hook",
                                          "index-pack",
                                          "init",
                                          "init-db",
                                          "instaweb",
                                          "interpret-trailers",
                                          "log",
                                          "ls-files",
                                          "ls-remote",
                                          "ls-tree",
                                          "mailinfo",
                                          "mailsplit",
                                          "maintenance",
                                          "merge",
                                          "merge-base",
                                          "merge-file",
                                          "merge-index",
                                          "merge-one-file",
                                          "merge-tree",
                                          "mergetool",
                                          "mktag",
                                          "mktree",
                                          "multi-pack-index",
                                          "mv",
                                          "name-rev",
                                          "notes",
                                          "p4",
                                          "pack-objects",
                                          "pack-redundant",
                                          "pack-refs",
                                          "patch-id",
                                          "prune",
                                          "prune-packed",
                                          "pull",
                                          "push",
                                          "quiltimport",
                                          "range-diff",
                                          "read-tree",
                                          "rebase",
                                          "receive-pack",
                                          "reflog",
                                          "remote",
                                          "repack",
                                          "replace",
                                          "request-pull",
                                          "rerere",
                                          "reset",
                                          "restore",
                                          "rev-list",
                                          "rev-parse",
                                          "revert",
                                          "rm",
                                          "send-email",
                                          "send-pack",
                                          "shortlog",
                                          "show",
                                          "show-branch",
                                          "show-index",
                                          "show-ref",
                                          "sparse-checkout",
                                          "stage",
                                          "stash",
                                          "status",
                                          "stripspace",
                                          "submodule",
                                          "svn",
                                          "switch",
                                          "symbolic-ref",
                                          "tag",
                                          "unpack-file",
                                          "unpack-objects",
                                          "update-index",
                                          "update-ref",
                                          "update-server-info",
                                          "upload-archive",
                                          "upload-pack",
                                          "var",
                                          "verify-commit",
                                          "verify-pack",
                                          "verify-tag",
                                          "version",
                                          "whatchanged",
                                          "worktree",
                                          "write-tree",
                                          "replay",
                                          "scalar",
                                          "lfs"};

// Subcommands that neither commit nor change what a commit runs: fine under a wrapper or with
// hooks pointed elsewhere.
constexpr std::string_view kHarmless[] = {
    "status",       "log",        "diff",       "show",         "add",       "stage",      "fetch",
    "push",         "branch",     "rev-parse",  "ls-files",     "ls-tree",   "cat-file",   "blame",
    "grep",         "remote",     "describe",   "shortlog",     "tag",       "reflog",     "show-ref",
    "for-each-ref", "help",       "version",    "var",          "rev-list",  "merge-base", "name-rev",
    "diff-tree",    "diff-index", "diff-files", "check-ignore", "ls-remote", "whatchanged"};

// Subcommands that write commits or refs without running the pre-commit hook.
constexpr std::string_view kCommitWriters[] = {"commit-tree", "update-ref",  "fast-import", "filter-branch",
                                               "replace",     "filter-repo", "am"};

// Subcommands that can remove or rewrite a file named on their command line.
constexpr std::string_view kFileWriters[] = {"rm", "mv", "update-index", "checkout", "restore", "apply", "clean"};

// What follows a git command line: its global options so far.
struct GitState {
  bool hooksElsewhere = false;   // -c core.hooksPath points away from the real hooks
  bool otherRepository = false;  // --git-dir, --work-tree or --exec-path
};

// The folder the gate's hook lives in: the configured hooks folder, or .git/hooks when none is
// configured. With husky's `.husky/_` configured, `.git/hooks` holds no gate.
bool is_real_hooks_folder(std::string value, const JudgeContext& context) {
  std::string real = context.hooksPath.empty() ? std::string(".git/hooks") : context.hooksPath;
  for (std::string* path : {&value, &real}) {
    while (path->size() > 1 && path->back() == '/') path->pop_back();
    while (path->starts_with("./")) path->erase(0, 2);
  }
  return value == real;
}

// Configuration keys whose value git runs as a command.
bool runs_command(std::string_view key) {
  static constexpr std::string_view kEndings[] = {
      ".fsmonitor", "sshcommand", ".pager",    "editor", "askpass", ".program", ".helper", ".command",
      ".cmd",       ".driver",    ".textconv", ".clean", ".smudge", ".process", "hook",    ".tool"};
  if (key.starts_with("pager.")) return true;
  return std::any_of(std::begin(kEndings), std::end(kEndings), [&](std::string_view e) { return key.ends_with(e); });
}

// A configuration key and value set for one git run (-c) or written to a file (git config).
void judge_config_pair(JudgeRun& run, std::string_view key, std::string_view value, GitState* state) {
  const std::string lower = lower_ascii(key);
  if (lower == "core.hookspath") {
    if (!state) {
      run.refuse("leave core.hooksPath alone: the pre-commit gate runs from the configured hooks");
    } else if (!is_real_hooks_folder(std::string(value), run.context)) {
      state->hooksElsewhere = true;
    }
  } else if (lower.starts_with("alias.")) {
    if (state) run.refuse("define no git alias on the command line; run the git command itself");
  } else if (lower.starts_with("include.") || lower.starts_with("includeif.")) {
    run.refuse("include no other git configuration file; run `git commit` plainly");
  } else if (runs_command(lower)) {
    run.judge_text(value.starts_with('!') ? value.substr(1) : value);
  }
}

void judge_git_from(JudgeRun& run, const std::vector<ShellWord>& words, std::size_t i, std::string_view via,
                    GitState state);

// `git config ...`: reading is fine; writing the hooks folder or an include is not.
void judge_config(JudgeRun& run, const std::vector<ShellWord>& words, std::size_t i) {
  static constexpr std::string_view kReads[] = {"--get",  "--get-all", "--get-regexp", "--get-urlmatch", "-l",
                                                "--list", "get",       "list",         "--show-origin"};
  static constexpr std::string_view kValued[] = {"-f", "--file", "--blob", "--type", "--default", "--comment"};
  std::vector<const ShellWord*> positional;
  bool reads = false;
  for (; i < words.size(); ++i) {
    const ShellWord& w = words[i];
    if (listed(w.text, kReads)) reads = true;
    if (listed(w.text, kValued)) {
      ++i;
    } else if (!w.text.starts_with('-') && !(positional.empty() && (w.text == "set" || w.text == "unset"))) {
      positional.push_back(&w);
    }
  }
  if (positional.empty()) return;
  if (positional[0]->dynamic) {
    run.refuse("cannot be checked: `git config` with a key the shell expands; spell the key out");
    return;
  }
  if (reads || positional.size() == 1) {
    const std::string key = lower_ascii(positional[0]->text);
    // A bare key reads it, unless an --unset or --add made it a write.
    const bool writes = std::any_of(words.begin(), words.end(), [](const ShellWord& w) {
      return w.text.starts_with("--unset") || w.text == "--add" || w.text == "--replace-all" || w.text == "unset";
    });
    if (!writes || reads) return;
    if (key == "core.hookspath")
      run.refuse("leave core.hooksPath alone: the pre-commit gate runs from the configured hooks");
    return;
  }
  judge_config_pair(run, positional[0]->text, positional[1]->text, nullptr);
}

// Arguments of a subcommand that runs a command of its own.
void judge_rebase(JudgeRun& run, const std::vector<ShellWord>& words, std::size_t k) {
  for (; k < words.size(); ++k) {
    const std::string& t = words[k].text;
    const bool separate = t == "-x" || t == "--exec";
    if (!separate && !t.starts_with("--exec=") && !(t.starts_with("-x") && t.size() > 2)) continue;
    const ShellWord* value = separate ? (k + 1 < words.size() ? &words[k + 1] : nullptr) : &words[k];
    if (!value) return;
    if (value->dynamic) return run.refuse("cannot be checked: `git rebase --exec` with a command the shell expands");
    const std::size_t skip = separate ? 0 : (t.starts_with("-x") ? 2 : 7);
    run.judge_text(std::string_view(value->text).substr(skip));
  }
}

void judge_subcommand(JudgeRun& run, const std::vector<ShellWord>& words, std::size_t i, std::string_view via,
                      const GitState& state) {
  const std::string& sub = words[i].text;
  const bool harmless = listed(std::string_view(sub), kHarmless);
  if (state.hooksElsewhere && !harmless) {
    return run.refuse("run `git " + shown(sub) + "` without -c core.hooksPath: the gate's hooks must run");
  }
  if (!via.empty() && !harmless) {
    return run.refuse("run `git " + shown(sub) + "` directly, not through `" + shown(via) + "`");
  }
  if (state.otherRepository && !harmless) {
    return run.refuse("run `git " + shown(sub) +
                      "` in the repository itself, without --git-dir, --work-tree or --exec-path");
  }
  if (listed(std::string_view(sub), kCommitWriters)) {
    return run.refuse("create commits with plain `git commit`, not `git " + shown(sub) + "`, so the gate runs");
  }
  if (sub == "commit") return judge_git_commit(run, words, i + 1);
  if (sub == "config") return judge_config(run, words, i + 1);
  if (sub == "rebase") return judge_rebase(run, words, i + 1);
  if (sub == "bisect" && i + 1 < words.size() && words[i + 1].text == "run") return run.judge_words(words, i + 2, "");
  if (sub == "submodule" || sub == "worktree" || sub == "for-each-repo") {
    for (std::size_t k = i + 1; k < words.size(); ++k) {
      if (words[k].dynamic || mentions_gate(words[k].text, run.context) ||
          words[k].text.find(' ') != std::string::npos) {
        return run.refuse("run the git commands one by one instead of through `git " + shown(sub) + "`");
      }
    }
  }
  if (listed(std::string_view(sub), kFileWriters)) {
    for (std::size_t k = i + 1; k < words.size(); ++k) {
      if (names_gate_file(words[k].text, run.context)) {
        return run.refuse("leave the gate's files alone (" + shown(words[k].text) + "); ask the user to change them");
      }
    }
  }
}

// An alias of the repository: `git ci -n` is judged as what `ci` stands for.
void judge_alias(JudgeRun& run, const std::vector<ShellWord>& words, std::size_t i, std::string_view via,
                 const GitState& state, const std::string& expansion) {
  const std::string& name = words[i].text;
  if (expansion.starts_with('!')) {
    const std::string_view body = std::string_view(expansion).substr(1);
    bool gateNear = mentions_gate(body, run.context);
    for (std::size_t k = i + 1; k < words.size(); ++k)
      gateNear = gateNear || words[k].dynamic || mentions_gate(words[k].text, run.context);
    if (gateNear)
      return run.refuse("the git alias `" + shown(name) + "` runs a shell command; run `git commit` itself");
    return run.judge_text(body);
  }
  ShellScript alias;
  if (!read_nested_shell(expansion, run.budget, alias) || alias.commands.size() != 1 ||
      !alias.commands[0].assignments.empty() || !alias.commands[0].redirects.empty()) {
    return run.refuse("cannot be checked: the git alias `" + shown(name) + "`; run the git command it stands for");
  }
  std::vector<ShellWord> expanded = std::move(alias.commands[0].words);
  for (const ShellWord& w : expanded) {
    if (w.dynamic || w.splits) return run.refuse("cannot be checked: the git alias `" + shown(name) + "`");
  }
  expanded.insert(expanded.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  if (++run.budget.depth > run.budget.maxDepth) return run.refuse("cannot be checked: git aliases refer to each other");
  judge_git_from(run, expanded, 0, via, state);
  --run.budget.depth;
}

void judge_git_from(JudgeRun& run, const std::vector<ShellWord>& words, std::size_t i, std::string_view via,
                    GitState state) {
  static constexpr std::string_view kFlags[] = {"-p",
                                                "--paginate",
                                                "-P",
                                                "--no-pager",
                                                "--no-replace-objects",
                                                "--bare",
                                                "--literal-pathspecs",
                                                "--glob-pathspecs",
                                                "--noglob-pathspecs",
                                                "--icase-pathspecs",
                                                "--no-optional-locks",
                                                "--no-lazy-fetch",
                                                "--no-advice",
                                                "--html-path",
                                                "--man-path",
                                                "--info-path",
                                                "--exec-path",
                                                "--version",
                                                "--help"};
  static constexpr std::string_view kValued[] = {"-C", "--namespace", "--super-prefix", "--git-dir", "--work-tree"};
  for (; i < words.size() && words[i].text.starts_with('-'); ++i) {
    const ShellWord& w = words[i];
    const std::string& t = w.text;
    if (w.dynamic) return run.refuse("cannot be checked: a git option the shell expands (" + shown(t) + ")");
    if (t == "-c") {
      if (i + 1 >= words.size()) return;
      const ShellWord& pair = words[++i];
      if (pair.dynamic) return run.refuse("cannot be checked: `git -c` with a value the shell expands");
      const std::size_t eq = pair.text.find('=');
      judge_config_pair(run, std::string_view(pair.text).substr(0, eq),
                        eq == std::string::npos ? std::string_view("true") : std::string_view(pair.text).substr(eq + 1),
                        &state);
    } else if (t == "--config-env" || t.starts_with("--config-env=")) {
      return run.refuse("run git without --config-env; the gate's settings must come from the repository");
    } else if (listed(std::string_view(t), kValued)) {
      if (i + 1 < words.size() && (words[i + 1].splits || (words[i + 1].dynamic && t != "-C"))) {
        return run.refuse("cannot be checked: `git " + t + "` with a value the shell expands");
      }
      state.otherRepository = state.otherRepository || t == "--git-dir" || t == "--work-tree";
      ++i;
    } else if (t.starts_with("--git-dir=") || t.starts_with("--work-tree=") || t.starts_with("--exec-path=")) {
      state.otherRepository = true;
    } else if (!listed(std::string_view(t), kFlags) && !t.starts_with("--namespace=") &&
               !t.starts_with("--list-cmds=")) {
      return run.refuse("cannot be checked: the git option " + shown(t) + "; run git with its usual options");
    }
  }
  if (i >= words.size()) return;
  if (words[i].dynamic || words[i].splits) {
    return run.refuse("cannot be checked: the git subcommand is only known when the shell runs it; spell it out");
  }
  const std::string& sub = words[i].text;
  if (listed(std::string_view(sub), kBuiltins)) return judge_subcommand(run, words, i, via, state);
  // Alias names are case-insensitive to git, whichever case the context was given in.
  const std::string wanted = lower_ascii(sub);
  for (const auto& [name, expansion] : run.context.aliases) {
    if (lower_ascii(name) == wanted) return judge_alias(run, words, i, via, state, expansion);
  }
  run.refuse("`git " + shown(sub) +
             "` is neither a git command nor an alias of this repository; use git's own commands");
}

}  // namespace

void judge_git(JudgeRun& run, const std::vector<ShellWord>& words, std::size_t first, std::string_view via) {
  judge_git_from(run, words, first, via, GitState{});
}

}  // namespace tidewall::agent

/*
 * Carries out the init command. run_init detects the project's stack and writes the .tidewall
 * scaffold. It then installs the git pre-commit hook (or gives the lines to add to a hook
 * manager's file), the skills and the user-level agent hooks. After that it writes
 * convention-sources.json, prunes tidewall hooks from a project .claude/settings.json and prints a
 * summary. Each step fills a field of an Outcome, which print_summary reads together with the
 * StackProfile once every step has run. A failed write of the scaffold, the convention sources or
 * the project settings stops the run with status 1; hook and skill trouble does not.
 */
#include "init/run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <vector>

#include "config/checker_settings.hpp"
#include "config/load_config.hpp"
#include "git/git.hpp"
#include "init/detect_stack.hpp"
#include "init/scaffold.hpp"
#include "install/agent_hooks.hpp"
#include "install/hook_manager.hpp"
#include "install/pre_commit_hook.hpp"
#include "install/skills.hpp"
#include "rules/embedded.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::init {
namespace fs = std::filesystem;

namespace {

// Printed last by print_summary, after the rule packs line; the leading newline sets it apart from
// the summary block.
constexpr std::string_view kNextSteps =
    "\n"
    "NEXT STEPS:\n"
    "  1. Review .tidewall/convention-sources.json for project rule candidates\n"
    "  2. Author project rules as ast-grep YAML in .tidewall/rules/ast/\n"
    "  3. Run a dry-run gate pass before enabling blocking mode\n"
    "  4. Drive each new rule to zero hits before enabling blocking mode\n"
    "  5. Run: tidewall baseline --config .tidewall/config.toml (absorb pre-existing violations)\n";

// The three locations every step works from, all built in run_init from the project argument.
struct Paths {
  fs::path project;
  fs::path tidewall;
  fs::path config;
};

// What the summary reports besides the profile.
struct Outcome {
  // Taken before anything is written, so it tells whether an earlier run (or the user) produced
  // config.toml; it decides what write_scaffold writes and which opening line the summary prints.
  bool config_existed = false;
  // The hook outcome's name, a "not written" note naming a hook manager, or "skipped (not a git
  // repo)", which stands for any failed install.
  std::string hook_word;
  // Lines the user adds to a hook manager's own file, printed after the hook's summary line.
  std::string hook_manager_lines;
  // One report per selected agent; empty means no agent CLI was detected, and the summary says so.
  std::vector<install::AgentHookReport> agents;
  std::string settings_word;
  // Set only after a hook was installed and the project directory is not its work tree's top.
  std::optional<std::string> hook_root_warning;
  // Already ends in a newline; print_summary appends it as is.
  std::string packs_line;
};

// Renders the items as a compact JSON array, so the summary shows quoted names in brackets.
std::string compact_list(const std::vector<std::string>& items) { return util::to_compact(nlohmann::json(items)); }

[[nodiscard]] util::Result<void> write_scaffold(const Paths& p, const StackProfile& profile, bool config_existed) {
  if (auto made = make_dirs(p.tidewall / "rules" / "ast"); !made) return made;
  if (!config_existed) {
    if (auto made = make_dirs(p.tidewall / "fixtures" / "src"); !made) return made;
    if (auto written = write_scaffold_file(p.config, config_text(profile)); !written) return written;
    // Suppressions are decisions people made; a file left from an earlier configuration stays.
    fs::path suppressions = p.tidewall / "suppressions.json";
    if (!util::path_exists(suppressions)) {
      auto written = write_scaffold_file(suppressions, empty_suppressions_text(), "write suppressions.json");
      if (!written) return written;
    }
  }
  fs::path depcruise = p.tidewall / "depcruise.cjs";
  // The checkers map has no transparent comparator, so the name is converted to std::string for
  // the lookup.
  if (profile.checkers.contains(std::string(config::checker_name::depcruise)) && !util::path_exists(depcruise)) {
    if (auto written = write_scaffold_file(depcruise, depcruise_template()); !written) return written;
  }
  fs::path gitignore = p.tidewall / ".gitignore";
  if (!util::path_exists(gitignore)) {
    if (auto written = write_scaffold_file(gitignore, tidewall_gitignore_text()); !written) return written;
  }
  return {};
}

// The hook finds the configuration at the work tree's top; one scaffolded below it is never read.
std::optional<std::string> hook_root_warning(const Paths& p, const model::Environment& env) {
  // With no top reported by git, no warning is given.
  auto top = git::show_toplevel(p.project, env);
  if (!top) return std::nullopt;
  std::error_code ec_top, ec_project;
  // Canonical paths let a symlinked or relative project path compare equal to git's top; if either
  // cannot be resolved, no warning is given.
  fs::path real_top = fs::canonical(*top, ec_top);
  fs::path real_project = fs::canonical(p.project, ec_project);
  if (ec_top || ec_project || real_top == real_project) return std::nullopt;
  return fmt::format(
      "tidewall: WARNING — {} is not the top of its git work tree: the pre-commit hook gates commits only "
      "through {}/.tidewall/config.toml",
      p.project.string(), *top);
}

// The rule packs the configuration in effect enables (what init wrote, or what an existing file
// names), and the built-in ones it leaves off, so nobody takes the gate for checking what it
// does not.
std::string packs_line(const Paths& p, const fs::path& engine_root, const model::Environment& env) {
  // Reads whichever config.toml is in effect, the one just written or a preserved one, so the line
  // matches what the gate will load.
  auto pending = config::read_config(p.config.string(), engine_root, env);
  // A configuration that cannot be read makes the packs unknown instead of failing init.
  if (!pending) return "rule packs:      not known — " + pending.error().text() + "\n";
  std::vector<std::string> enabled = pending->selection.baseline;
  enabled.insert(enabled.end(), pending->selection.stack.begin(), pending->selection.stack.end());
  std::vector<std::string> off;
  // Only built-in baseline packs are listed as off. For example, with baseline records a, b, c and
  // a selection of baseline [a] and stack [x], the line reads ["a","x"] — not enabled: b, c.
  for (const rules::embedded::PackRecord& pack : rules::embedded::baseline_pack_records()) {
    if (std::find(enabled.begin(), enabled.end(), pack.name) == enabled.end()) off.emplace_back(pack.name);
  }
  std::string line = "rule packs:      " + compact_list(enabled);
  if (!off.empty()) line += " — not enabled: " + util::join(off, ", ");
  return line + "\n";
}

// Maps a remove_hooks_from_file status to summary text; any status other than the two named, such
// as "not-present", reads as no tidewall hooks.
std::string project_settings_word(const std::string& status) {
  if (status == "removed") return "pruned stale tidewall hooks";
  if (status == "invalid-json") return "invalid-json (untouched)";
  return "no tidewall hooks (untouched)";
}

std::string agent_line(const install::AgentHookReport& report) {
  // An error takes precedence over the status, so a failed agent shows the error text, not its
  // status word.
  if (report.error) return fmt::format("agent hooks:     {} — failed: {}", report.label, report.error->text());
  return fmt::format("agent hooks:     {} — {}", report.label, report.status);
}

// Notices and warnings go to the error stream first, one line each; the summary block then goes to
// the output stream in a single write.
void print_summary(util::Streams streams, const Paths& p, const StackProfile& profile, const Outcome& outcome) {
  if (outcome.config_existed) {
    util::write_line(streams.err,
                     fmt::format("tidewall: {} already exists — preserved (not overwritten)", p.config.string()));
  } else {
    util::write_line(streams.out, fmt::format("tidewall: scaffolded {}/", p.tidewall.string()));
  }
  if (profile.rootsDefaulted) {
    util::write_line(streams.err,
                     "tidewall: WARNING — no source roots detected; defaulting to [\"src\"] — review manually");
  }
  if (outcome.hook_root_warning) util::write_line(streams.err, *outcome.hook_root_warning);
  for (const std::string& warning : profile.warnings) util::write_line(streams.err, "tidewall: WARNING — " + warning);

  std::vector<std::string> names;
  // Names come out in the map's sorted key order.
  for (const auto& [name, settings] : profile.checkers) names.push_back(name);
  std::string text = "\n--- tidewall init summary ---\n";
  text += "roots:     " + compact_list(profile.roots) + "\n";
  text += "exts:      " + compact_list(profile.exts) + "\n";
  text += "skipDirs:  " + compact_list(profile.skipDirs) + "\n";
  text += "settings:  .claude/settings.json — " + outcome.settings_word + "\n";
  text += "checkers:  " + compact_list(names) + "\n";
  text += "pre-commit hook: " + outcome.hook_word + "\n";
  text += outcome.hook_manager_lines;
  if (outcome.agents.empty()) text += "agent hooks:     no agent CLIs detected\n";
  for (const install::AgentHookReport& report : outcome.agents) text += agent_line(report) + "\n";
  text += outcome.packs_line;
  text += kNextSteps;
  streams.out.write(text);
}

// A hook manager that regenerates the git hook gets the lines for its own file instead; under
// husky the block goes into the user's .husky/pre-commit.
void install_git_hook(const Paths& p, const model::Environment& env, Outcome& outcome) {
  // A manager whose config lines are non-empty means no hook file is written at all; a kind with
  // no lines falls through to the normal install.
  install::FoundHookManager manager = install::detect_hook_manager(p.project.string(), env);
  std::string_view name = install::hook_manager_name(manager.kind);
  std::string_view lines = install::hook_manager_config_lines(manager.kind);
  if (!lines.empty()) {
    outcome.hook_word = fmt::format("not written — {} found; add these lines to {}:", name, manager.file.string());
    outcome.hook_manager_lines = lines;
    return;
  }
  auto hook = install::install_pre_commit_hook(p.project.string(), env);
  // hook->first is the path written, hook->second the outcome.
  outcome.hook_word = hook ? std::string(install::hook_outcome_name(hook->second)) : "skipped (not a git repo)";
  if (hook && manager.kind == install::HookManager::husky) {
    outcome.hook_word += fmt::format(" — husky found; block in {}", hook->first.string());
  }
  if (hook) outcome.hook_root_warning = hook_root_warning(p, env);
}

int fail(util::Streams streams, const util::CoreError& error) {
  util::write_line(streams.err, "tidewall: init failed: " + error.text());
  return 1;
}

}  // namespace

// The order matters. config_existed is read before write_scaffold creates the file. packs_line
// runs after the scaffold so it can read config.toml. print_summary comes last so it sees every
// Outcome field.
int run_init(const std::string& project, util::Streams streams, const fs::path& home, const fs::path& engine_root,
             const model::Environment& env) {
  Paths p{fs::path(project), fs::path(project) / ".tidewall", fs::path(project) / ".tidewall" / "config.toml"};
  Outcome outcome;
  outcome.config_existed = util::path_exists(p.config);
  StackProfile profile = detect_stack(p.project);
  if (auto written = write_scaffold(p, profile, outcome.config_existed); !written)
    return fail(streams, written.error());

  // The result of install_skills on the next line is discarded, so a skills failure neither fails
  // init nor appears in the summary.
  install_git_hook(p, env, outcome);
  (void)install::install_skills(engine_root / "skills", home / ".claude" / "skills", false);
  outcome.agents = install::install_agent_hooks(home, engine_root, std::nullopt, env);

  auto written =
      write_scaffold_file(p.tidewall / "convention-sources.json",
                          convention_sources_text(find_convention_sources(p.project)), "write convention-sources.json");
  if (!written) return fail(streams, written.error());

  // Init writes no project settings; when the file exists, only tidewall-owned hooks are pruned
  // from it, judged by the commands recorded under home.
  fs::path settings = p.project / ".claude" / "settings.json";
  outcome.settings_word = "not written (global hooks enforce)";
  if (util::path_exists(settings)) {
    auto status = install::remove_hooks_from_file(settings, home);
    if (!status) return fail(streams, status.error());
    outcome.settings_word = project_settings_word(*status);
    // The invalid-JSON case is also reported as its own warning line, besides the summary's
    // settings word.
    if (*status == "invalid-json") {
      util::write_line(streams.err, fmt::format("tidewall: {} is not valid JSON — left untouched", settings.string()));
    }
  }
  outcome.packs_line = packs_line(p, engine_root, env);
  print_summary(streams, p, profile, outcome);
  return 0;
}

}  // namespace tidewall::init

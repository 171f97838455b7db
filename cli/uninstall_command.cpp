#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "cli/commands.hpp"
#include "git/git.hpp"
#include "install/hook_manager.hpp"
#include "install/uninstall.hpp"
#include "util/text.hpp"

namespace tidewall::cli {
namespace {

namespace fs = std::filesystem;

// The work tree to take the gate out of: the one holding the given configuration, else the one
// the command runs in. The configuration is not parsed: a broken one must not keep the gate in.
std::optional<std::string> project_root(const Args& args, const model::Environment& env) {
  std::error_code ec;
  fs::path start = fs::current_path(ec);
  if (std::optional<std::string> config = args.value_after("--config")) {
    fs::path config_dir = fs::absolute(fs::path(*config), ec).parent_path();
    auto top = git::show_toplevel(config_dir, env);
    if (top) return *top;
    return util::to_lossy_utf8(config_dir.parent_path().string());
  }
  if (ec) return std::nullopt;
  auto top = git::show_toplevel(start, env);
  if (!top) return std::nullopt;
  return *top;
}

void print_removed(util::Streams streams, const install::UninstallReport& report) {
  if (report.hooks.empty()) write_message(streams.out, "no pre-commit hook held the gate's block");
  for (const install::RemovedHook& hook : report.hooks) {
    write_message(streams.out,
                  fmt::format("pre-commit hook {} ({})", install::hook_removal_name(hook.outcome), hook.path.string()));
  }
  for (const install::AgentHookReport& agent : report.agents) {
    if (agent.error) {
      write_message(streams.err, fmt::format("agent-hooks {} — failed: {}", agent.label, agent.error->text()));
    } else if (agent.status == "removed") {
      write_message(streams.out,
                    fmt::format("agent-hooks {} — removed for every project ({})", agent.label, agent.path.string()));
    } else if (agent.status == "invalid-json") {
      write_message(streams.err, fmt::format("agent-hooks {} — {} is not valid JSON, left untouched: remove "
                                             "the tidewall hook entries by hand",
                                             agent.label, agent.path.string()));
    }
  }
  if (report.projectSettings && report.projectSettings->second == "removed") {
    write_message(streams.out, fmt::format("project settings — tidewall hooks removed ({})",
                                           report.projectSettings->first.string()));
  }
  if (report.purged) write_message(streams.out, fmt::format("removed {}/", report.purged->string()));
}

void print_left(util::Sink& out, const install::UninstallReport& report, const std::string& root,
                const model::Environment& env) {
  if (report.configDir) {
    write_message(out, fmt::format("left {}/ (configuration, baseline, suppressions) — remove it with "
                                   "`tidewall uninstall --purge` or `rm -rf .tidewall`, then commit the removal",
                                   report.configDir->string()));
  }
  for (const fs::path& log : report.logs) {
    write_message(out, fmt::format("left the incident log {} (all projects) — remove it with `rm {}`", log.string(),
                                   log.string()));
  }
  for (const fs::path& skill : report.skills) {
    write_message(out, fmt::format("left the agent skill {} (all projects) — remove it with `rm -rf {}`",
                                   skill.string(), skill.string()));
  }
  install::FoundHookManager manager = install::detect_hook_manager(root, env);
  if (!install::hook_manager_config_lines(manager.kind).empty()) {
    write_message(out, fmt::format("{} may still run the gate — remove its tidewall entry from {}",
                                   install::hook_manager_name(manager.kind), manager.file.string()));
  }
  if (std::filesystem::exists(fs::path(root) / "node_modules" / "tidewall")) {
    write_message(out, "the npm package stays — remove it with `npm rm tidewall`");
  }
}

}  // namespace

Outcome run_uninstall_command(const Args& args, util::Streams streams, const model::Environment& env) {
  std::optional<std::string> root = project_root(args, env);
  if (!root) {
    write_message(streams.err, "uninstall: not inside a git work tree — run it in the project or pass --config <path>");
    return 1;
  }
  install::Purge purge = args.present("--purge") ? install::Purge::yes : install::Purge::no;
  auto report = install::uninstall(*root, fs::path(env.home), absolute_engine_root(env), env, purge);
  if (!report) return report.error();
  print_removed(streams, *report);
  print_left(streams.out, *report, *root, env);
  bool failed = false;
  for (const install::AgentHookReport& agent : report->agents) failed = failed || agent.error.has_value();
  return failed ? 1 : 0;
}

}  // namespace tidewall::cli

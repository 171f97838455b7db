/*
 * Installs the git pre-commit hook and the bundled agent skills. install-hooks loads the
 * configuration and looks for a hook manager in the repository root. If that manager has its own
 * configuration lines, they are printed and no git hook is written; otherwise the hook block is
 * installed and its outcome reported. In both cases it warns when the `--config` file given is not
 * the one the hook reads. install-skills copies the engine root's skills folder into the home
 * folder's `.claude/skills`, with `--force` passed through.
 */
#include <fmt/format.h>

#include <system_error>

#include "cli/commands.hpp"
#include "install/hook_manager.hpp"
#include "install/pre_commit_hook.hpp"
#include "install/skills.hpp"
#include "util/fs.hpp"

namespace tidewall::cli {
namespace {

namespace fs = std::filesystem;

fs::path real_path(const fs::path& path) {
  std::error_code ec;
  // weakly_canonical resolves even paths that do not exist, so both sides compare as absolute,
  // resolved paths. For example, with the current folder at /repo, "./.tidewall/config.toml" and
  // "/repo/.tidewall/config.toml" compare equal. On any error the path is kept as given.
  fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : real;
}

// The hook block always reads <root>/.tidewall/config.toml: a configuration kept anywhere else
// would look installed while no commit is ever gated with it.
void warn_unread_config(util::Sink& err, const fs::path& given, const std::string& repo_root) {
  fs::path conventional = fs::path(repo_root) / ".tidewall" / "config.toml";
  // Giving the conventional file itself needs no warning.
  if (real_path(given) == real_path(conventional)) return;
  // The wording differs by whether the conventional file exists: one that is missing means no
  // commit is gated at all.
  if (util::path_exists(conventional)) {
    write_message(err, fmt::format("WARNING — the pre-commit hook gates commits only through {}, not through {}",
                                   conventional.string(), given.string()));
  } else {
    write_message(err, fmt::format("WARNING — the pre-commit hook gates commits only through {}, which does not "
                                   "exist: commits are NOT gated with {}",
                                   conventional.string(), given.string()));
  }
}

}  // namespace

Outcome run_install_hooks_command(const Args& args, util::Streams streams, const model::Environment& env) {
  auto loaded = require_config(args, streams, env);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  const config::ResolvedConfig& config = std::get<config::ResolvedConfig>(loaded);

  install::FoundHookManager manager = install::detect_hook_manager(config.repoRoot, env);
  std::string_view config_lines = install::hook_manager_config_lines(manager.kind);
  // Empty lines mean there is no manager with its own file, including husky, whose pre-commit file
  // takes the block directly.
  if (!config_lines.empty()) {
    // The manager rewrites the git hook from its own file; a block written there would vanish.
    write_message(streams.out, fmt::format("{} found — no git hook written; add these lines to {}:",
                                           install::hook_manager_name(manager.kind), manager.file.string()));
    streams.out.write(config_lines);
  } else {
    auto installed = install::install_pre_commit_hook(config.repoRoot, env);
    // An install failure ends the command before the config warning is printed.
    if (!installed) return installed.error();
    const auto& [path, outcome] = *installed;
    write_message(streams.out,
                  "pre-commit hook " + std::string(install::hook_outcome_name(outcome)) + " (" + path.string() + ")");
    if (manager.kind == install::HookManager::husky) {
      write_message(streams.out, "husky found — the block is in its pre-commit file, which husky runs and keeps");
    }
  }
  // Reached in both branches once loading has succeeded.
  warn_unread_config(streams.err, *args.value_after("--config"), config.repoRoot);
  return 0;
}

Outcome run_install_skills_command(const Args& args, util::Streams streams, const model::Environment& env) {
  std::filesystem::path source = env.engineRoot / "skills";
  std::filesystem::path destination = std::filesystem::path(env.home) / ".claude" / "skills";
  auto results = install::install_skills(source, destination, args.present("--force"));
  if (!results) return results.error();
  // An empty result list is reported and still exits 0.
  if (results->empty()) {
    write_message(streams.out, "no skills to install");
    return 0;
  }
  for (const auto& [name, outcome] : *results) {
    write_message(streams.out, "skill " + name + " — " + std::string(install::skill_outcome_name(outcome)));
  }
  return 0;
}

}  // namespace tidewall::cli

#include "checkers/engine_root.hpp"
#include "cli/commands.hpp"
#include "install/pre_commit_hook.hpp"
#include "install/skills.hpp"

namespace tidewall::cli {

Outcome run_install_hooks_command(const Args& args, util::Streams streams) {
  auto loaded = require_config(args, streams);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  const config::ResolvedConfig& config = std::get<config::ResolvedConfig>(loaded);

  auto installed = install::install_pre_commit_hook(config.repoRoot);
  if (!installed) return installed.error().text();
  const auto& [path, outcome] = *installed;
  util::write_line(streams.out, "tidewall: pre-commit hook " + std::string(install::hook_outcome_name(outcome)) + " (" +
                                    path.string() + ")");
  return 0;
}

Outcome run_install_skills_command(const Args& args, util::Streams streams, const std::string& home) {
  std::filesystem::path source = checkers::find_engine_root() / "skills";
  std::filesystem::path destination = std::filesystem::path(home) / ".claude" / "skills";
  auto results = install::install_skills(source, destination, args.present("--force"));
  if (!results) return results.error().text();
  if (results->empty()) {
    util::write_line(streams.out, "tidewall: no skills to install");
    return 0;
  }
  for (const auto& [name, outcome] : *results) {
    util::write_line(streams.out,
                     "tidewall: skill " + name + " — " + std::string(install::skill_outcome_name(outcome)));
  }
  return 0;
}

}  // namespace tidewall::cli

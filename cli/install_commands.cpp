#include "cli/commands.hpp"
#include "install/pre_commit_hook.hpp"
#include "install/skills.hpp"

namespace tidewall::cli {

Outcome run_install_hooks_command(const Args& args, util::Streams streams, const model::Environment& env) {
  auto loaded = require_config(args, streams, env);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  const config::ResolvedConfig& config = std::get<config::ResolvedConfig>(loaded);

  auto installed = install::install_pre_commit_hook(config.repoRoot);
  if (!installed) return installed.error();
  const auto& [path, outcome] = *installed;
  write_message(streams.out,
                "pre-commit hook " + std::string(install::hook_outcome_name(outcome)) + " (" + path.string() + ")");
  return 0;
}

Outcome run_install_skills_command(const Args& args, util::Streams streams, const model::Environment& env) {
  std::filesystem::path source = env.engineRoot / "skills";
  std::filesystem::path destination = std::filesystem::path(env.home) / ".claude" / "skills";
  auto results = install::install_skills(source, destination, args.present("--force"));
  if (!results) return results.error();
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

/*
 * Undoes an install for one repository and one home directory. It strips the gate block from
 * pre-commit hooks and the agent hooks from the user's and the project's settings, and with
 * Purge::yes deletes the repository's .tidewall directory. The incident log and the installed
 * skills are only listed in the report, not deleted. A failed hook removal, project-settings edit
 * or purge returns that error, and whatever was removed before it stays removed.
 */
#include "install/uninstall.hpp"

#include <fmt/format.h>

#include <system_error>

#include "stats/record.hpp"
#include "util/fs.hpp"

namespace tidewall::install {
namespace {

namespace fs = std::filesystem;

// A dangling symbolic link counts as present; a status error counts as absent.
bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The skills the engine ships that sit in the user's skill folder.
std::vector<fs::path> installed_skills(const fs::path& home, const fs::path& engine_root) {
  std::vector<fs::path> found;
  std::error_code ec;
  // A missing or unreadable skills folder in the engine ends the loop with what was found so far.
  for (fs::directory_iterator it(engine_root / "skills", ec), end; !ec && it != end; it.increment(ec)) {
    // Only names the engine ships are looked up, so the user's own skills are never listed.
    fs::path installed = home / ".claude" / "skills" / it->path().filename();
    if (exists_no_follow(installed)) found.push_back(installed);
  }
  return found;
}

}  // namespace

util::Result<UninstallReport> uninstall(const std::string& repo_root, const fs::path& home, const fs::path& engine_root,
                                        const model::Environment& env, Purge purge) {
  UninstallReport report;
  auto hooks = remove_pre_commit_hooks(repo_root, env);
  if (!hooks) return std::unexpected(hooks.error());
  report.hooks = std::move(*hooks);

  report.agents = remove_agent_hooks(home, std::nullopt);
  fs::path project_settings = fs::path(repo_root) / ".claude" / "settings.json";
  // Without the file, projectSettings stays unset.
  if (util::path_exists(project_settings)) {
    auto status = remove_hooks_from_file(project_settings, home);
    if (!status) return std::unexpected(status.error());
    report.projectSettings = std::pair{project_settings, *status};
  }

  fs::path config_dir = fs::path(repo_root) / ".tidewall";
  if (exists_no_follow(config_dir)) {
    if (purge == Purge::yes) {
      std::error_code ec;
      // remove_all does not follow a symbolic link, so a linked .tidewall loses only the link.
      fs::remove_all(config_dir, ec);
      if (ec)
        return std::unexpected(util::CoreError::io(fmt::format("remove {}: {}", config_dir.string(), ec.message())));
      report.purged = config_dir;
    } else {
      // Without purge the directory is kept and only reported.
      report.configDir = config_dir;
    }
  }
  fs::path user_log = home / ".tidewall" / stats::kIncidentLogName;
  if (util::path_exists(user_log)) report.logs.push_back(user_log);
  report.skills = installed_skills(home, engine_root);
  return report;
}

}  // namespace tidewall::install

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install/agent_hooks.hpp"
#include "install/pre_commit_hook.hpp"
#include "util/error.hpp"

namespace tidewall::install {

enum class Purge { no, yes };

// What uninstalling did, and what it found left behind for the user to remove by hand.
struct UninstallReport {
  std::vector<RemovedHook> hooks;
  std::vector<AgentHookReport> agents;
  // The project's own .claude/settings.json and the status word of taking our entries out of it;
  // absent when the project has none.
  std::optional<std::pair<std::filesystem::path, std::string>> projectSettings;
  // The project's .tidewall/ when it was removed (--purge).
  std::optional<std::filesystem::path> purged;
  // Still there: the project's .tidewall/ (without --purge), the incident logs, the skills.
  std::optional<std::filesystem::path> configDir;
  std::vector<std::filesystem::path> logs;
  std::vector<std::filesystem::path> skills;
};

// Takes the gate out of a repository: its pre-commit block from every hook that holds one, its
// entries from the user's agent settings and from the project's .claude/settings.json, and with
// Purge::yes the project's .tidewall/ (a link there is removed, not what it points to). The
// first failure ends it; what was done before stays done.
[[nodiscard]] util::Result<UninstallReport> uninstall(const std::string& repo_root, const std::filesystem::path& home,
                                                      const std::filesystem::path& engine_root,
                                                      const model::Environment& env, Purge purge);

}  // namespace tidewall::install

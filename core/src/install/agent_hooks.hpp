#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "agent/agent_table.hpp"
#include "model/environment.hpp"
#include "util/error.hpp"

namespace tidewall::install {

// What install or remove did to one agent's settings file. Status words: created, merged,
// already-present, invalid-json (install); removed, not-present, not-found, invalid-json
// (remove). With `error` set the file was left as it was: failed (it could not be read or
// written), read-only, unsupported (a `hooks` member of a shape the agent's hooks cannot be merged
// into), incomplete (the merge would not hold every hook).
struct AgentHookReport {
  std::string id;
  std::string label;
  std::string status;
  std::filesystem::path path;
  std::optional<util::CoreError> error;
};

// Status words: installed, inactive (installed, but the agent will not call it), partial,
// not-installed, invalid-json. `notes` are the lines status prints under the row.
struct AgentStatusRow {
  std::string id;
  std::string label;
  std::string status;
  std::filesystem::path path;
  bool detected = false;
  std::vector<std::string> notes;
};

// One hook entry the gate wants in an agent's settings.
struct WantedHook {
  std::string event;
  std::optional<std::string> matcher;
  std::string command;
};
std::vector<WantedHook> wanted_hooks(const agent::AgentInfo& agent, const std::filesystem::path& scripts);

// Who owns a settings entry: the commands recorded in the stable home below `home`, and the
// scripts of earlier versions (install/hook_home.hpp).
struct Ownership {
  std::set<std::string> recorded;
  std::filesystem::path home;
  bool owns(std::string_view command) const;
};

// Drops the gate's own entries from a document of the agent's shape, except those `keep` holds at
// the same event (and matcher), with groups and events left empty. Foreign entries stay. Returns
// whether the document changed.
bool remove_own_hooks(nlohmann::json& doc, agent::SettingsShape shape, const Ownership& owner,
                      const std::vector<WantedHook>& keep);

// Adds the entry unless it is there already. Returns whether it added one; false also when the
// document has no room of the right shape for it.
bool ensure_hook(nlohmann::json& doc, agent::SettingsShape shape, const WantedHook& hook);

// How many of `hooks` the document holds, each at its event (and matcher).
size_t count_hooks(const nlohmann::json& doc, agent::SettingsShape shape, const std::vector<WantedHook>& hooks);

// True when one of the agent's programs is found on the run's search path.
bool agent_detected(const agent::AgentInfo& agent, const model::Environment& env);

// Whether Codex runs hooks at all: `codex_hooks = true` under `[features]` in its config.toml.
bool codex_hooks_enabled(const std::filesystem::path& home);

// Every agent of the table, whatever the selection; `env` is the run's, in which agents are looked for.
std::vector<AgentStatusRow> agent_hooks_status(const std::filesystem::path& home, const model::Environment& env);

// With a selection: the agents named in it, in table order. Without one: the detected agents
// (install) or every agent (remove). Install first copies the scripts to their stable home; when
// the engine root has none, every selected agent's report is failed with that error. `env` is the
// run's, in which agents are looked for.
std::vector<AgentHookReport> install_agent_hooks(const std::filesystem::path& home,
                                                 const std::filesystem::path& engine_root,
                                                 const std::optional<std::vector<std::string>>& selection,
                                                 const model::Environment& env);
std::vector<AgentHookReport> remove_agent_hooks(const std::filesystem::path& home,
                                                const std::optional<std::vector<std::string>>& selection);

// Takes the gate's hook entries out of one Claude-shaped settings file (a project's own, say).
// Returns the status word (removed, not-present, not-found, invalid-json), or the io error of
// reading, backing up or writing it.
[[nodiscard]] util::Result<std::string> remove_hooks_from_file(const std::filesystem::path& path,
                                                               const std::filesystem::path& home);

}  // namespace tidewall::install

#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace tidewall::install {

// A coding agent whose user-level settings can carry the gate's hooks.
struct AgentSpec {
  std::string_view id;
  std::string_view label;
  std::span<const std::string_view> detect;  // programs looked for with `which`
  std::string_view settings;                 // relative to the home directory
};

// claude, codex, grok, gemini: the order of every listing and report.
std::span<const AgentSpec> agent_specs();

// What install or remove did to one agent's settings file. Status words: created, merged,
// already-present, invalid-json (install); removed, not-present, not-found, invalid-json
// (remove); failed, with `error` set, when the file could not be read or written.
struct AgentHookReport {
  std::string id;
  std::string label;
  std::string status;
  std::filesystem::path path;
  std::optional<util::CoreError> error;
};

// Status words: installed, partial, not-installed, invalid-json.
struct AgentStatusRow {
  std::string id;
  std::string label;
  std::string status;
  std::filesystem::path path;
  bool detected = false;
};

// The three commands the settings point to, below the engine root.
struct HookCommands {
  std::string commit;
  std::string edit;
  std::string session_start;
};
HookCommands hook_commands(const std::filesystem::path& engine_root);

// Drops the gate's own hook entries (found by the engine root or by the script names), except
// commands listed in `keep`, together with groups and events left empty. Foreign entries stay.
// Returns whether the document changed.
bool remove_stale_hooks(nlohmann::json& doc, const std::filesystem::path& engine_root,
                        const std::vector<std::string>& keep);

// Adds a hook entry running `command` under `event` (in the group of `matcher` when given)
// unless it is there already. Returns whether it added one.
bool ensure_hook_entry(nlohmann::json& doc, std::string_view event, std::optional<std::string_view> matcher,
                       const std::string& command);

// True when one of the agent's programs is found on the search path.
bool agent_detected(const AgentSpec& agent);

// Every agent of the table, whatever the selection.
std::vector<AgentStatusRow> agent_hooks_status(const std::filesystem::path& home,
                                               const std::filesystem::path& engine_root);

// With a selection: the agents named in it, in table order. Without one: the detected agents
// (install) or every agent (remove).
std::vector<AgentHookReport> install_agent_hooks(const std::filesystem::path& home,
                                                 const std::filesystem::path& engine_root,
                                                 const std::optional<std::vector<std::string>>& selection);
std::vector<AgentHookReport> remove_agent_hooks(const std::filesystem::path& home,
                                                const std::filesystem::path& engine_root,
                                                const std::optional<std::vector<std::string>>& selection);

// Takes the gate's hook entries out of one settings file (a project's own, say). Returns the
// status word (removed, not-present, not-found, invalid-json), or the io error of reading,
// backing up or writing it.
[[nodiscard]] util::Result<std::string> remove_hooks_from_file(const std::filesystem::path& path,
                                                               const std::filesystem::path& engine_root);

}  // namespace tidewall::install

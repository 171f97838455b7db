#include "install/agent_hooks.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "install/settings_file.hpp"
#include "util/json.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace tidewall::install {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kClaudeCommands[] = {"claude", "cld", "cursor-agent"};
constexpr std::string_view kCodexCommands[] = {"codex"};
constexpr std::string_view kGrokCommands[] = {"grok"};
constexpr std::string_view kGeminiCommands[] = {"gemini"};

constexpr std::array kAgents = {
    AgentSpec{"claude", "claude / cld / cursor-agent", kClaudeCommands, ".claude/settings.json"},
    AgentSpec{"codex", "codex", kCodexCommands, ".codex/hooks.json"},
    AgentSpec{"grok", "grok", kGrokCommands, ".grok/hooks/tidewall.json"},
    AgentSpec{"gemini", "gemini", kGeminiCommands, ".gemini/settings.json"},
};

constexpr std::string_view kScriptSuffixes[] = {"hooks/commit-hook.sh", "hooks/edit-hook.sh", "hooks/session-start.sh"};
constexpr std::string_view kSessionStart = "SessionStart";
constexpr std::string_view kPreToolUse = "PreToolUse";
constexpr std::string_view kPostToolUse = "PostToolUse";

std::string root_text(const fs::path& engine_root) { return util::to_lossy_utf8(engine_root.string()); }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// An empty, relative or bare "/" engine root is in nearly every command, and "/opt/tw" is also
// in "/opt/tw2/lint.sh": only a whole absolute path counts, or a foreign hook would be dropped.
bool mentions_engine_root(std::string_view command, std::string_view root) {
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (root.size() < 2 || root.front() != '/') return false;
  for (size_t at = command.find(root); at != std::string_view::npos; at = command.find(root, at + 1)) {
    size_t next = at + root.size();
    if (next == command.size() || !is_name_char(command[next])) return true;
  }
  return false;
}

const std::string* command_of(const json& entry) {
  const json* command = util::find_member(entry, "command");
  if (command == nullptr || !command->is_string()) return nullptr;
  return &command->get_ref<const std::string&>();
}

bool is_own_entry(const json& entry, std::string_view root) {
  const std::string* command = command_of(entry);
  if (command == nullptr) return false;
  if (mentions_engine_root(*command, root)) return true;
  return std::any_of(std::begin(kScriptSuffixes), std::end(kScriptSuffixes),
                     [&](std::string_view suffix) { return command->ends_with(suffix); });
}

bool holds_command(const json& entries, const std::string& command) {
  if (!entries.is_array()) return false;
  return std::any_of(entries.begin(), entries.end(), [&](const json& entry) {
    const std::string* own = command_of(entry);
    return own != nullptr && *own == command;
  });
}

bool group_holds_command(const json& group, const std::string& command) {
  if (!group.is_object()) return false;
  auto hooks = group.find("hooks");
  return hooks != group.end() && holds_command(*hooks, command);
}

enum class GroupFate { unchanged, shortened, dropped };

GroupFate filter_group(json& group, std::string_view root, const std::vector<std::string>& keep) {
  if (!group.is_object()) return GroupFate::unchanged;
  auto hooks = group.find("hooks");
  if (hooks == group.end() || !hooks->is_array() || hooks->empty()) return GroupFate::unchanged;
  json kept = json::array();
  for (json& entry : *hooks) {
    const std::string* command = command_of(entry);
    bool kept_by_list = command != nullptr && std::find(keep.begin(), keep.end(), *command) != keep.end();
    if (!is_own_entry(entry, root) || kept_by_list) kept.push_back(std::move(entry));
  }
  if (kept.size() == hooks->size()) {
    *hooks = std::move(kept);  // the same entries, moved back
    return GroupFate::unchanged;
  }
  if (kept.empty()) return GroupFate::dropped;
  *hooks = std::move(kept);
  return GroupFate::shortened;
}

json hook_entry(const std::string& command) { return json{{"type", "command"}, {"command", command}}; }

std::vector<const AgentSpec*> select(const std::optional<std::vector<std::string>>& selection, bool detected_only) {
  std::vector<const AgentSpec*> agents;
  for (const AgentSpec& agent : kAgents) {
    bool chosen = selection ? std::find(selection->begin(), selection->end(), agent.id) != selection->end()
                            : !detected_only || agent_detected(agent);
    if (chosen) agents.push_back(&agent);
  }
  return agents;
}

AgentHookReport report_for(const AgentSpec& agent, const fs::path& path, std::string status) {
  return AgentHookReport{std::string(agent.id), std::string(agent.label), std::move(status), path, std::nullopt};
}

AgentHookReport failed(const AgentSpec& agent, const fs::path& path, util::CoreError error) {
  AgentHookReport report = report_for(agent, path, "failed");
  report.error = std::move(error);
  return report;
}

AgentHookReport install_one(const AgentSpec& agent, const fs::path& home, const fs::path& engine_root) {
  fs::path path = home / agent.settings;
  auto file = read_settings(path);
  if (!file) return failed(agent, path, file.error());
  if (file->state == SettingsFile::State::invalid) return report_for(agent, path, "invalid-json");
  bool existed = file->state == SettingsFile::State::parsed;
  json doc = existed && file->doc.is_object() ? std::move(file->doc) : json::object();

  HookCommands commands = hook_commands(engine_root);
  bool changed = remove_stale_hooks(doc, engine_root, {commands.commit, commands.edit, commands.session_start});
  changed = ensure_hook_entry(doc, kSessionStart, std::nullopt, commands.session_start) || changed;
  changed = ensure_hook_entry(doc, kPreToolUse, "Bash", commands.commit) || changed;
  changed = ensure_hook_entry(doc, kPostToolUse, "Edit|Write", commands.edit) || changed;
  if (!changed) return report_for(agent, path, "already-present");

  if (existed) {
    if (auto saved = back_up_settings(path, *file); !saved) return failed(agent, path, saved.error());
  }
  if (auto written = write_settings(path, doc, file->mode); !written) return failed(agent, path, written.error());
  return report_for(agent, path, existed ? "merged" : "created");
}

}  // namespace

std::span<const AgentSpec> agent_specs() { return kAgents; }

HookCommands hook_commands(const fs::path& engine_root) {
  return HookCommands{util::to_lossy_utf8((engine_root / "hooks/commit-hook.sh").string()),
                      util::to_lossy_utf8((engine_root / "hooks/edit-hook.sh").string()),
                      util::to_lossy_utf8((engine_root / "hooks/session-start.sh").string())};
}

bool remove_stale_hooks(json& doc, const fs::path& engine_root, const std::vector<std::string>& keep) {
  if (!doc.is_object()) return false;
  auto hooks = doc.find("hooks");
  if (hooks == doc.end() || !hooks->is_object()) return false;
  if (hooks->empty()) {
    doc.erase(hooks);
    return true;
  }
  std::string root = root_text(engine_root);
  bool changed = false;
  std::vector<std::string> emptied;
  for (auto event = hooks->begin(); event != hooks->end(); ++event) {
    if (!event->is_array()) continue;
    json rebuilt = json::array();
    for (json& group : *event) {
      GroupFate fate = filter_group(group, root, keep);
      if (fate != GroupFate::unchanged) changed = true;
      if (fate != GroupFate::dropped) rebuilt.push_back(std::move(group));
    }
    if (rebuilt.empty()) {
      emptied.push_back(event.key());
      changed = true;
    } else {
      *event = std::move(rebuilt);
    }
  }
  for (const std::string& name : emptied) hooks->erase(name);
  if (hooks->empty()) {
    doc.erase(hooks);
    return true;
  }
  return changed;
}

bool ensure_hook_entry(json& doc, std::string_view event, std::optional<std::string_view> matcher,
                       const std::string& command) {
  if (!doc.is_object()) return false;
  if (!doc.contains("hooks")) doc["hooks"] = json::object();
  json& hooks = doc["hooks"];
  if (!hooks.is_object()) return false;
  std::string event_name(event);
  if (!hooks.contains(event_name)) hooks[event_name] = json::array();
  json& groups = hooks[event_name];
  if (!groups.is_array()) return false;

  if (!matcher) {
    for (const json& group : groups) {
      if (group_holds_command(group, command)) return false;
    }
    groups.push_back(json{{"hooks", json::array({hook_entry(command)})}});
    return true;
  }
  json* chosen = nullptr;
  for (json& group : groups) {
    if (!group.is_object()) continue;
    auto found = group.find("matcher");
    if (found != group.end() && found->is_string() && found->get_ref<const std::string&>() == *matcher) {
      chosen = &group;
      break;
    }
  }
  if (chosen == nullptr) {
    groups.push_back(json{{"matcher", std::string(*matcher)}, {"hooks", json::array()}});
    chosen = &groups.back();
  }
  json& entries = (*chosen)["hooks"];
  if (!entries.is_array()) entries = json::array();
  if (holds_command(entries, command)) return false;
  entries.push_back(hook_entry(command));
  return true;
}

bool agent_detected(const AgentSpec& agent) {
  for (std::string_view program : agent.detect) {
    auto run = util::run_process(
        {.argv = {"which", std::string(program)}, .cwd = {}, .timeout = {}, .search_path = {}, .input = {}});
    if (run && run->succeeded()) return true;
  }
  return false;
}

std::vector<AgentStatusRow> agent_hooks_status(const fs::path& home, const fs::path& engine_root) {
  HookCommands commands = hook_commands(engine_root);
  const std::pair<std::string_view, const std::string*> wanted[] = {
      {kSessionStart, &commands.session_start}, {kPreToolUse, &commands.commit}, {kPostToolUse, &commands.edit}};
  std::vector<AgentStatusRow> rows;
  for (const AgentSpec& agent : kAgents) {
    AgentStatusRow row{std::string(agent.id), std::string(agent.label), "not-installed", home / agent.settings,
                       agent_detected(agent)};
    auto file = read_settings(row.path);
    if (file && file->state == SettingsFile::State::invalid) row.status = "invalid-json";
    if (file && file->state == SettingsFile::State::parsed && file->doc.is_object()) {
      auto hooks = file->doc.find("hooks");
      int found = 0;
      for (const auto& [event, command] : wanted) {
        if (hooks == file->doc.end() || !hooks->is_object()) break;
        auto groups = hooks->find(std::string(event));
        if (groups == hooks->end() || !groups->is_array()) continue;
        bool present = std::any_of(groups->begin(), groups->end(),
                                   [&](const json& group) { return group_holds_command(group, *command); });
        if (present) ++found;
      }
      row.status = found == 3 ? "installed" : found > 0 ? "partial" : "not-installed";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<AgentHookReport> install_agent_hooks(const fs::path& home, const fs::path& engine_root,
                                                 const std::optional<std::vector<std::string>>& selection) {
  std::vector<AgentHookReport> reports;
  for (const AgentSpec* agent : select(selection, true)) reports.push_back(install_one(*agent, home, engine_root));
  return reports;
}

std::vector<AgentHookReport> remove_agent_hooks(const fs::path& home, const fs::path& engine_root,
                                                const std::optional<std::vector<std::string>>& selection) {
  std::vector<AgentHookReport> reports;
  for (const AgentSpec* agent : select(selection, false)) {
    fs::path path = home / agent->settings;
    auto status = remove_hooks_from_file(path, engine_root);
    reports.push_back(status ? report_for(*agent, path, *status) : failed(*agent, path, status.error()));
  }
  return reports;
}

util::Result<std::string> remove_hooks_from_file(const fs::path& path, const fs::path& engine_root) {
  auto file = read_settings(path);
  if (!file) return std::unexpected(file.error());
  if (file->state == SettingsFile::State::missing) return std::string("not-found");
  if (file->state == SettingsFile::State::invalid) return std::string("invalid-json");
  if (!remove_stale_hooks(file->doc, engine_root, {})) return std::string("not-present");
  if (auto saved = back_up_settings(path, *file); !saved) return std::unexpected(saved.error());
  if (auto written = write_settings(path, file->doc, file->mode); !written) return std::unexpected(written.error());
  return std::string("removed");
}

}  // namespace tidewall::install

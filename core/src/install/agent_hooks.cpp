/*
 * Installs and removes the hook commands agent CLIs run, inside each agent's settings file under
 * home. For each selected agent, install_one reads the settings and lets prepare make room for
 * hooks. It drops owned entries no longer wanted, adds each wanted hook with ensure_hook and
 * checks the result with count_hooks. Only then does it record the commands, back up and write the
 * file. Removal runs the same remove_own_hooks with nothing to keep. Settings come in two shapes:
 * flat, where an event holds command entries, and grouped, where an event holds groups with an
 * optional matcher and their own hooks array.
 */
#include "install/agent_hooks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "install/hook_home.hpp"
#include "install/settings_file.hpp"
#include "util/json.hpp"

namespace tidewall::install {
namespace fs = std::filesystem;
using agent::AgentInfo;
using agent::SettingsShape;
using nlohmann::json;

namespace {

// Each hook kind runs its own script; the empty string after the switch covers a value outside the
// enum.
std::string_view script_for(agent::HookKind kind) {
  switch (kind) {
    case agent::HookKind::session_start:
      return "session-start.sh";
    case agent::HookKind::pre_tool:
      return "commit-hook.sh";
    case agent::HookKind::post_tool:
      return "edit-hook.sh";
  }
  return "";
}

// Points into the entry, so it stays valid only while the entry is not moved or changed; null for
// a missing or non-string command.
const std::string* command_of(const json& entry) {
  const json* command = util::find_member(entry, "command");
  if (command == nullptr || !command->is_string()) return nullptr;
  return &command->get_ref<const std::string&>();
}

std::optional<std::string> matcher_of(const json& group) { return util::text_member(group, "matcher"); }

// A non-array never holds a command, so a malformed member never counts as containing the hook.
bool holds_command(const json& entries, const std::string& command) {
  if (!entries.is_array()) return false;
  return std::any_of(entries.begin(), entries.end(), [&](const json& entry) {
    const std::string* own = command_of(entry);
    return own != nullptr && *own == command;
  });
}

// Matchers are compared only in the grouped shape. For example, keep {PreToolUse, matcher "Bash",
// cmd}: the same cmd in a group matched on "Edit" is not kept and is dropped when owned.
bool is_kept(const std::vector<WantedHook>& keep, std::string_view event, const std::optional<std::string>& matcher,
             SettingsShape shape, const std::string& command) {
  return std::any_of(keep.begin(), keep.end(), [&](const WantedHook& hook) {
    return hook.event == event && hook.command == command && (shape == SettingsShape::flat || hook.matcher == matcher);
  });
}

// Filters one array of entries; returns whether any was dropped.
bool filter_entries(json& entries, const Ownership& owner, const std::vector<WantedHook>& keep, std::string_view event,
                    const std::optional<std::string>& matcher, SettingsShape shape) {
  // Kept entries are moved into a new array; a size difference then shows a drop. An entry is
  // dropped only if it has a string command that is owned and not kept.
  json kept = json::array();
  for (json& entry : entries) {
    const std::string* command = command_of(entry);
    bool drop = command != nullptr && owner.owns(*command) && !is_kept(keep, event, matcher, shape, *command);
    if (!drop) kept.push_back(std::move(entry));
  }
  bool dropped = kept.size() != entries.size();
  entries = std::move(kept);
  return dropped;
}

// The members a merge needs, made where they hold nothing (`"hooks": null`, `[]`, an event's
// `{}`). The error names a member of another shape, which is left for the user to mend.
util::Result<bool> prepare(json& doc, const std::vector<WantedHook>& wanted) {
  bool changed = false;
  auto empty = [](const json& value) { return value.is_null() || (value.is_structured() && value.empty()); };
  // Indexing inserts null when hooks is missing, and null counts as empty, so a missing, null, []
  // or {} member all end up as an object.
  json& hooks = doc["hooks"];
  if (!hooks.is_object()) {
    if (!empty(hooks)) {
      return std::unexpected(util::CoreError::plain(
          fmt::format("its `hooks` member is {}, not an object of events", util::describe_unexpected(hooks))));
    }
    hooks = json::object();
    changed = true;
  }
  for (const WantedHook& hook : wanted) {
    auto found = hooks.find(hook.event);
    if (found == hooks.end() || found->is_array()) continue;
    if (!empty(*found)) {
      return std::unexpected(util::CoreError::plain(
          fmt::format("its `hooks.{}` member is {}, not an array", hook.event, util::describe_unexpected(*found))));
    }
    *found = json::array();
    changed = true;
  }
  return changed;
}

// Without a selection: the agents found in `detect_in` (a run's environment), or every agent when
// there is none to look in.
std::vector<const AgentInfo*> select(const std::optional<std::vector<std::string>>& selection,
                                     const model::Environment* detect_in) {
  // Agents come in agent_table order; a selection naming no known id picks nothing.
  std::vector<const AgentInfo*> agents;
  for (const AgentInfo& agent : agent::agent_table()) {
    bool chosen = selection ? std::find(selection->begin(), selection->end(), agent.id) != selection->end()
                            : detect_in == nullptr || agent_detected(agent, *detect_in);
    if (chosen) agents.push_back(&agent);
  }
  return agents;
}

AgentHookReport report_for(const AgentInfo& agent, const fs::path& path, std::string status) {
  return AgentHookReport{std::string(agent.id), std::string(agent.label), std::move(status), path, std::nullopt};
}

AgentHookReport failed(const AgentInfo& agent, const fs::path& path, std::string status, util::CoreError error) {
  AgentHookReport report = report_for(agent, path, std::move(status));
  report.error = std::move(error);
  return report;
}

// Nothing is written unless every wanted hook is found after the merge and the document changed.
// The commands are recorded before the write, and an existing file is backed up first.
AgentHookReport install_one(const AgentInfo& agent, const fs::path& home, const fs::path& scripts,
                            const Ownership& owner) {
  fs::path path = home / agent.settings;
  auto file = read_settings(path);
  if (!file) return failed(agent, path, "failed", file.error());
  if (file->state == SettingsFile::State::invalid) return report_for(agent, path, "invalid-json");
  if (file->read_only()) {
    return failed(agent, path, "read-only",
                  util::CoreError::plain(fmt::format("{} is read-only, left untouched", path.string())));
  }
  bool existed = file->state == SettingsFile::State::parsed;
  // A parsed document that is not an object (such as [] or 3) is replaced with {} and counts as a
  // change, so it gets rewritten.
  bool changed = existed && !file->doc.is_object();
  json doc = existed && file->doc.is_object() ? std::move(file->doc) : json::object();

  std::vector<WantedHook> wanted = wanted_hooks(agent, scripts);
  auto prepared = prepare(doc, wanted);
  if (!prepared) {
    return failed(
        agent, path, "unsupported",
        util::CoreError::plain(fmt::format("{}: {}; left untouched", path.string(), prepared.error().detail)));
  }
  changed = *prepared || changed;
  // Flat-shaped files get "version": 1 only when they lack one; an existing version is left alone.
  if (agent.shape == SettingsShape::flat && !doc.contains("version")) {
    doc["version"] = 1;
    changed = true;
  }
  // Stale owned hooks go first, so a command whose script path moved replaces the old entry
  // instead of piling up beside it.
  changed = remove_own_hooks(doc, agent.shape, owner, wanted) || changed;
  for (const WantedHook& hook : wanted) changed = ensure_hook(doc, agent.shape, hook) || changed;
  // Every wanted hook must be present with its matcher; otherwise nothing is written and the agent
  // reports "incomplete".
  if (count_hooks(doc, agent.shape, wanted) != wanted.size()) {
    return failed(
        agent, path, "incomplete",
        util::CoreError::plain(fmt::format("{}: the hooks could not all be merged; left untouched", path.string())));
  }
  if (!changed) return report_for(agent, path, "already-present");

  std::vector<std::string> commands;
  for (const WantedHook& hook : wanted) commands.push_back(hook.command);
  // Recorded before any settings file names them, so a later run always knows them as ours.
  if (auto recorded = record_commands(home, commands); !recorded)
    return failed(agent, path, "failed", recorded.error());
  if (existed) {
    if (auto saved = back_up_settings(path, *file); !saved) return failed(agent, path, "failed", saved.error());
  }
  if (auto written = write_settings(path, doc, *file); !written) return failed(agent, path, "failed", written.error());
  return report_for(agent, path, existed ? "merged" : "created");
}

// Reports "not-found", "invalid-json", "not-present" or "removed". Read-only is checked only once
// there is something to remove, so a read-only file without our hooks reports "not-present".
util::Result<std::string> remove_from(const fs::path& path, SettingsShape shape, const Ownership& owner) {
  auto file = read_settings(path);
  if (!file) return std::unexpected(file.error());
  if (file->state == SettingsFile::State::missing) return std::string("not-found");
  if (file->state == SettingsFile::State::invalid) return std::string("invalid-json");
  if (!remove_own_hooks(file->doc, shape, owner, {})) return std::string("not-present");
  if (file->read_only()) {
    return std::unexpected(util::CoreError::plain(fmt::format("{} is read-only, left untouched", path.string())));
  }
  if (auto saved = back_up_settings(path, *file); !saved) return std::unexpected(saved.error());
  if (auto written = write_settings(path, file->doc, *file); !written) return std::unexpected(written.error());
  return std::string("removed");
}

}  // namespace

bool Ownership::owns(std::string_view command) const { return is_own_command(command, recorded, home); }

// One hook per agent event, in the agent's event order, each running its kind's script from the
// scripts directory with the agent's id.
std::vector<WantedHook> wanted_hooks(const AgentInfo& agent, const fs::path& scripts) {
  std::vector<WantedHook> wanted;
  for (const agent::HookEvent& event : agent.events) {
    std::optional<std::string> matcher;
    if (event.matcher) matcher.emplace(*event.matcher);
    wanted.push_back(WantedHook{std::string(event.event), std::move(matcher),
                                hook_command(scripts, script_for(event.kind), agent.id)});
  }
  return wanted;
}

// In the grouped shape, a group whose entries were all dropped is removed, and groups that are not
// objects or lack a non-empty hooks array stay as they are. Only events emptied by this call are
// erased, and hooks too if that empties it. For example,
// {"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[ours]}]}} with nothing kept becomes {}.
bool remove_own_hooks(json& doc, SettingsShape shape, const Ownership& owner, const std::vector<WantedHook>& keep) {
  if (!doc.is_object()) return false;
  auto hooks = doc.find("hooks");
  if (hooks == doc.end() || !hooks->is_object()) return false;
  bool changed = false;
  std::vector<std::string> emptied;
  for (auto event = hooks->begin(); event != hooks->end(); ++event) {
    if (!event->is_array()) continue;
    bool event_changed = false;
    if (shape == SettingsShape::flat) {
      event_changed = filter_entries(*event, owner, keep, event.key(), std::nullopt, shape);
    } else {
      json rebuilt = json::array();
      for (json& group : *event) {
        auto entries = group.is_object() ? group.find("hooks") : group.end();
        if (group.is_object() && entries != group.end() && entries->is_array() && !entries->empty() &&
            filter_entries(*entries, owner, keep, event.key(), matcher_of(group), shape)) {
          event_changed = true;
          if (entries->empty()) continue;
        }
        rebuilt.push_back(std::move(group));
      }
      *event = std::move(rebuilt);
    }
    if (event->empty() && event_changed) emptied.push_back(event.key());
    changed = changed || event_changed;
  }
  // Erasing is deferred until after the loop because removing a member mid-iteration would
  // invalidate the event iterator.
  for (const std::string& name : emptied) hooks->erase(name);
  if (changed && hooks->empty()) doc.erase(hooks);
  return changed;
}

// Returns whether it added the hook. In the grouped shape, a hook already in any group with the
// same matcher counts as present. A matched hook joins the first such group; a hook without a
// matcher always gets a new group of its own.
bool ensure_hook(json& doc, SettingsShape shape, const WantedHook& hook) {
  if (!doc.is_object()) return false;
  if (!doc.contains("hooks")) doc["hooks"] = json::object();
  json& hooks = doc["hooks"];
  if (!hooks.is_object()) return false;
  if (!hooks.contains(hook.event)) hooks[hook.event] = json::array();
  json& groups = hooks[hook.event];
  if (!groups.is_array()) return false;
  if (shape == SettingsShape::flat) {
    if (holds_command(groups, hook.command)) return false;
    groups.push_back(json{{"command", hook.command}});
    return true;
  }
  json* chosen = nullptr;
  for (json& group : groups) {
    // Groups without a hooks member are skipped for matcher-less hooks only.
    if (group.is_object() && matcher_of(group) == hook.matcher && (hook.matcher || group.contains("hooks"))) {
      const json* entries = util::find_member(group, "hooks");
      if (entries != nullptr && holds_command(*entries, hook.command)) return false;
      if (chosen == nullptr && hook.matcher) chosen = &group;
    }
  }
  if (chosen == nullptr) {
    json group{{"hooks", json::array()}};
    if (hook.matcher) group["matcher"] = *hook.matcher;
    groups.push_back(std::move(group));
    // Taking back() after push_back is fine because no earlier pointer into groups is used once
    // chosen was null.
    chosen = &groups.back();
  }
  json& entries = (*chosen)["hooks"];
  // A chosen group whose hooks member is not an array gets a fresh array before the entry is
  // added.
  if (!entries.is_array()) entries = json::array();
  entries.push_back(json{{"type", "command"}, {"command", hook.command}});
  return true;
}

// Counts wanted hooks that are present, with the same matcher in the grouped shape; install_one
// compares the count with wanted.size().
size_t count_hooks(const json& doc, SettingsShape shape, const std::vector<WantedHook>& wanted) {
  const json* hooks = util::find_member(doc, "hooks");
  if (hooks == nullptr || !hooks->is_object()) return 0;
  size_t found = 0;
  for (const WantedHook& hook : wanted) {
    const json* groups = util::find_member(*hooks, hook.event);
    if (groups == nullptr || !groups->is_array()) continue;
    bool present = shape == SettingsShape::flat ? holds_command(*groups, hook.command)
                                                : std::any_of(groups->begin(), groups->end(), [&](const json& group) {
                                                    const json* entries = util::find_member(group, "hooks");
                                                    return entries != nullptr && matcher_of(group) == hook.matcher &&
                                                           holds_command(*entries, hook.command);
                                                  });
    if (present) ++found;
  }
  return found;
}

std::vector<AgentHookReport> install_agent_hooks(const fs::path& home, const fs::path& engine_root,
                                                 const std::optional<std::vector<std::string>>& selection,
                                                 const model::Environment& env) {
  std::vector<const AgentInfo*> agents = select(selection, &env);
  std::vector<AgentHookReport> reports;
  if (agents.empty()) return reports;
  // Scripts are installed once for all agents; if that fails, each agent gets a failed report and
  // no settings file is touched.
  auto scripts = install_hook_scripts(home, engine_root);
  // Ownership is read once before any install, so commands recorded during this call do not change
  // what counts as ours here.
  Ownership owner{recorded_commands(home), home};
  for (const AgentInfo* agent : agents) {
    if (!scripts) {
      reports.push_back(failed(*agent, home / agent->settings, "failed", scripts.error()));
      continue;
    }
    reports.push_back(install_one(*agent, home, *scripts, owner));
  }
  return reports;
}

std::vector<AgentHookReport> remove_agent_hooks(const fs::path& home,
                                                const std::optional<std::vector<std::string>>& selection) {
  Ownership owner{recorded_commands(home), home};
  std::vector<AgentHookReport> reports;
  // With no selection and no environment, select returns every agent in the table.
  for (const AgentInfo* agent : select(selection, nullptr)) {
    fs::path path = home / agent->settings;
    auto status = remove_from(path, agent->shape, owner);
    if (status) {
      reports.push_back(report_for(*agent, path, *status));
    } else {
      // A read-only failure is recognised by the message remove_from builds, so the two texts must
      // stay alike.
      bool read_only = status.error().detail.ends_with("is read-only, left untouched");
      reports.push_back(failed(*agent, path, read_only ? "read-only" : "failed", status.error()));
    }
  }
  return reports;
}

util::Result<std::string> remove_hooks_from_file(const fs::path& path, const fs::path& home) {
  // A project settings file is always treated as grouped, with ownership taken from the records
  // under home.
  return remove_from(path, SettingsShape::grouped, Ownership{recorded_commands(home), home});
}

}  // namespace tidewall::install

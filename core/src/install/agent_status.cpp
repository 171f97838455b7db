/*
 * Builds one status row per agent in the table, plus the two checks behind each row: whether the
 * agent's program is on the run's search path, and whether Codex has hooks switched on in its
 * config.toml. For each agent, status_of reads the settings file, and live_events finds which of
 * the agent's events hold a gate entry whose script still exists. Comparing that count with the
 * agent's event count picks installed, partial or not-installed, and Codex with hooks off becomes
 * inactive. One Ownership, built once from commands.json, is shared by all rows.
 */
#include <fmt/format.h>

#include <algorithm>

#include "install/agent_hooks.hpp"
#include "install/hook_home.hpp"
#include "install/settings_file.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace tidewall::install {
namespace fs = std::filesystem;
using agent::AgentInfo;
using nlohmann::json;

namespace {

// The events of ours that hold an entry of the gate whose script is on disk, at the agent's own
// event name (and matcher): the ones the agent will call.
std::vector<const agent::HookEvent*> live_events(const AgentInfo& agent, const json& doc, const Ownership& owner) {
  std::vector<const agent::HookEvent*> live;
  const json* hooks = util::find_member(doc, "hooks");
  if (hooks == nullptr || !hooks->is_object()) return live;
  // An entry counts only when its command is the gate's and its script file still exists, so a
  // command whose version folder was deleted is not live.
  auto runs_ours = [&](const json& entry) {
    std::optional<std::string> command = util::text_member(entry, "command");
    return command && owner.owns(*command) && util::path_exists(command_script(*command));
  };
  for (const agent::HookEvent& event : agent.events) {
    const json* entries = util::find_member(*hooks, event.event);
    if (entries == nullptr || !entries->is_array()) continue;
    bool present = std::any_of(entries->begin(), entries->end(), [&](const json& item) {
      // In the flat shape the event's array holds command entries directly; otherwise each item is
      // a group with an optional matcher and an inner hooks array.
      if (agent.shape == agent::SettingsShape::flat) return runs_ours(item);
      const json* inner = util::find_member(item, "hooks");
      std::optional<std::string> matcher = util::text_member(item, "matcher");
      // The matcher must agree exactly: an event with matcher "Bash" needs a group whose matcher
      // is "Bash", and an event without one needs a group with no matcher member at all.
      bool same_matcher = event.matcher ? matcher == std::string(*event.matcher) : !matcher.has_value();
      return inner != nullptr && inner->is_array() && same_matcher &&
             std::any_of(inner->begin(), inner->end(), runs_ours);
    });
    // This stores the address of the element in agent.events; status_of finds missing events by
    // comparing these pointers, so both must come from the same table.
    if (present) live.push_back(&event);
  }
  return live;
}

std::string event_names(const std::vector<const agent::HookEvent*>& events) {
  std::vector<std::string> names;
  for (const agent::HookEvent* event : events) {
    // For example "PreToolUse (Bash)" for an event with a matcher, or just the event name without
    // one.
    names.push_back(event->matcher ? fmt::format("{} ({})", event->event, *event->matcher) : std::string(event->event));
  }
  return util::join(names, ", ");
}

// Each double quote flips the quoted state, so a '#' that follows an odd number of quotes on the
// line is kept as text.
std::string_view strip_comment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

// "codex_hooks=true" and "codex_hooks = true" both match, while "codex_hooksx = true" does not,
// because after the key the trimmed rest must begin with '='.
bool is_true_assignment(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return false;
  std::string_view rest = util::trim(line.substr(key.size()));
  if (!rest.starts_with('=')) return false;
  return util::trim(rest.substr(1)) == "true";
}

AgentStatusRow status_of(const AgentInfo& agent, const fs::path& home, const Ownership& owner,
                         const model::Environment& env) {
  // The row starts as not-installed; an unreadable or absent file leaves it that way.
  AgentStatusRow row{std::string(agent.id), std::string(agent.label),   "not-installed",
                     home / agent.settings, agent_detected(agent, env), {}};
  auto file = read_settings(row.path);
  // Unparseable JSON is reported as invalid-json and returned before any events are looked at.
  if (file && file->state == SettingsFile::State::invalid) row.status = "invalid-json";
  if (!file || file->state != SettingsFile::State::parsed) return row;
  std::vector<const agent::HookEvent*> live = live_events(agent, file->doc, owner);
  if (live.empty()) return row;
  // For example, two live events out of three gives partial.
  row.status = live.size() == agent.events.size() ? "installed" : "partial";
  // This check runs after installed or partial is chosen and overrides either one with inactive.
  if (agent.id == "codex" && !codex_hooks_enabled(home)) {
    row.status = "inactive";
    row.notes.push_back(
        fmt::format("installed but inactive: Codex runs hooks only when {} has `codex_hooks = true` "
                    "under `[features]` — add that line (then trust the hooks in Codex with /hooks)",
                    (home / ".codex/config.toml").string()));
  }
  row.notes.push_back((row.status == "inactive" ? "registered, not called: " : "calls: ") + event_names(live));
  // Missing events are listed in the table's order, not in the order they were found.
  if (live.size() != agent.events.size()) {
    std::vector<const agent::HookEvent*> missing;
    for (const agent::HookEvent& event : agent.events) {
      if (std::find(live.begin(), live.end(), &event) == live.end()) missing.push_back(&event);
    }
    row.notes.push_back("missing: " + event_names(missing) + " — run `tidewall agent-hooks install --agent " + row.id +
                        "`");
  }
  if (!agent.caveat.empty()) row.notes.emplace_back(agent.caveat);
  return row;
}

}  // namespace

// Runs `which` once per program, with the run's search path and environment, and stops at the
// first success; if the process cannot be launched, that program counts as not found.
bool agent_detected(const AgentInfo& agent, const model::Environment& env) {
  for (std::string_view program : agent.detect) {
    auto run = util::run_process({.argv = {"which", std::string(program)},
                                  .cwd = {},
                                  .timeout = {},
                                  .search_path = env.searchPath,
                                  .input = {},
                                  .environment = model::child_environment(env)});
    if (run && run->succeeded()) return true;
  }
  return false;
}

// Scans lines instead of parsing TOML. A missing file gives false, and the value must be exactly
// true (a quoted "true" does not count).
bool codex_hooks_enabled(const fs::path& home) {
  auto text = util::read_file(home / ".codex" / "config.toml");
  if (!text) return false;
  bool in_features = false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = util::trim(strip_comment(rest.substr(0, end)));
    // Any line starting with '[' is taken as a table header; only an exact "[features]" turns the
    // section on, and any other header turns it off.
    if (line.starts_with('[')) {
      in_features = line == "[features]";
    } else if ((in_features && is_true_assignment(line, "codex_hooks")) ||
               (!in_features && is_true_assignment(line, "features.codex_hooks"))) {
      return true;
    }
    // The last line may lack a newline; without this break, remove_prefix(npos + 1) would be
    // reached.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

std::vector<AgentStatusRow> agent_hooks_status(const fs::path& home, const model::Environment& env) {
  // Built once here, so commands.json is read a single time for all agents.
  Ownership owner{recorded_commands(home), home};
  std::vector<AgentStatusRow> rows;
  for (const AgentInfo& agent : agent::agent_table()) rows.push_back(status_of(agent, home, owner, env));
  return rows;
}

}  // namespace tidewall::install

#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tidewall::agent {

// The three moments the gate's hook scripts serve.
enum class HookKind { session_start, pre_tool, post_tool };

// How an agent reads its hook's answer: exit status 2 and standard error to refuse (standard
// output left empty, which every such agent accepts), or a JSON permission decision on standard
// output on every path.
enum class AnswerStyle { exit_status, json_permission };

// How the settings file holds its hooks: Claude's shape (event -> groups, each with an optional
// `matcher` and a `hooks` array of {type, command}), or a flat one (event -> [{command}]) under a
// top-level `version`.
enum class SettingsShape { grouped, flat };

// Where the edited paths are in a post-tool event: `tool_input.file_path` (or a top-level
// `file_path`), or the `*** Add File:` / `*** Update File:` / `*** Move to:` lines of a patch text
// in any text member of `tool_input`.
enum class EditInput { file_path, patch };

// One event the gate registers in an agent's settings.
struct HookEvent {
  HookKind kind;
  std::string_view event;                   // the agent's own event name
  std::optional<std::string_view> matcher;  // tool names, as the agent's regular expression
};

// One coding agent: what it is called, how it is found, where its user-level settings live, the
// events it calls and how its hooks talk to it. The table is the one place this knowledge lives.
struct AgentInfo {
  std::string_view id;
  std::string_view label;
  std::span<const std::string_view> detect;  // programs looked for with `which`
  std::string_view settings;                 // relative to the home directory
  SettingsShape shape;
  std::span<const HookEvent> events;
  EditInput edits;
  AnswerStyle answer;
  // A passing edit's warnings reach the agent as `hookSpecificOutput.additionalContext` in one JSON
  // object on standard output; otherwise they stay out of its way.
  bool passesContext;
  // Shown by `status` beside the row: what keeps the agent from calling the hooks, if anything.
  std::string_view caveat;
};

// claude, codex, grok, gemini, cursor: the order of every listing and report.
std::span<const AgentInfo> agent_table();

// The row of an id, or nullptr.
const AgentInfo* find_agent(std::string_view id);

// "session-start", "pre-tool", "post-tool": the words of `tidewall hook <kind>`.
std::string_view hook_kind_word(HookKind kind);
std::optional<HookKind> hook_kind_from_word(std::string_view word);

}  // namespace tidewall::agent

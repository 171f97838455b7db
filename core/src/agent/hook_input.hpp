#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/agent_table.hpp"
#include "util/error.hpp"

namespace tidewall::agent {

// What the gate needs of one hook event, read in the agent's own shape.
struct ToolEvent {
  // The agent's working directory (`cwd`, else the first of Cursor's `workspace_roots`), when the
  // event names one.
  std::optional<std::string> cwd;
  // pre-tool: the shell command; absent when the event holds none the reader understands.
  std::optional<std::string> command;
  // post-tool: every edited path, in the event's order, relative ones joined to `cwd`. A patch
  // yields each file it adds, updates or moves to; a deletion yields nothing.
  std::vector<std::string> files;
};

// Reads the event JSON (one object; anything else is an error of kind parse).
[[nodiscard]] util::Result<ToolEvent> read_tool_event(const AgentInfo& agent, HookKind kind, std::string_view text);

// The paths on a patch's `*** Add File: `, `*** Update File: ` and `*** Move to: ` lines, in order.
std::vector<std::string> patch_paths(std::string_view patch);

}  // namespace tidewall::agent

#include "agent/agent_table.hpp"

#include <array>

namespace tidewall::agent {
namespace {

// The agents' published hook protocols as this table follows them: Claude Code 2.x, Gemini CLI
// 0.2x, Codex CLI 0.5x (hooks behind a feature flag), Cursor's cursor-agent 1.7+ (hooks.json
// version 1). grok publishes no hook protocol; its row keeps the Claude-shaped entries it always had.
constexpr std::string_view kClaudeCommands[] = {"claude", "cld"};
constexpr std::string_view kCodexCommands[] = {"codex"};
constexpr std::string_view kGrokCommands[] = {"grok"};
constexpr std::string_view kGeminiCommands[] = {"gemini"};
constexpr std::string_view kCursorCommands[] = {"cursor-agent"};

constexpr HookEvent kClaudeEvents[] = {
    {HookKind::session_start, "SessionStart", std::nullopt},
    {HookKind::pre_tool, "PreToolUse", "Bash"},
    {HookKind::post_tool, "PostToolUse", "Edit|Write|MultiEdit"},
};
constexpr HookEvent kCodexEvents[] = {
    {HookKind::session_start, "SessionStart", std::nullopt},
    {HookKind::pre_tool, "PreToolUse", "Bash"},
    {HookKind::post_tool, "PostToolUse", "apply_patch"},
};
constexpr HookEvent kGrokEvents[] = {
    {HookKind::session_start, "SessionStart", std::nullopt},
    {HookKind::pre_tool, "PreToolUse", "Bash"},
    {HookKind::post_tool, "PostToolUse", "Edit|Write"},
};
constexpr HookEvent kGeminiEvents[] = {
    {HookKind::session_start, "SessionStart", std::nullopt},
    {HookKind::pre_tool, "BeforeTool", "run_shell_command"},
    {HookKind::post_tool, "AfterTool", "write_file|replace"},
};
constexpr HookEvent kCursorEvents[] = {
    {HookKind::pre_tool, "beforeShellExecution", std::nullopt},
    {HookKind::post_tool, "afterFileEdit", std::nullopt},
};

constexpr std::array kAgents = {
    AgentInfo{"claude", "claude / cld", kClaudeCommands, ".claude/settings.json", SettingsShape::grouped, kClaudeEvents,
              EditInput::file_path, AnswerStyle::exit_status, true, ""},
    AgentInfo{"codex", "codex", kCodexCommands, ".codex/hooks.json", SettingsShape::grouped, kCodexEvents,
              EditInput::patch, AnswerStyle::exit_status, false, ""},
    AgentInfo{"grok", "grok", kGrokCommands, ".grok/hooks/tidewall.json", SettingsShape::grouped, kGrokEvents,
              EditInput::file_path, AnswerStyle::exit_status, false,
              "grok publishes no hook protocol we could confirm: it may never call these hooks"},
    AgentInfo{"gemini", "gemini", kGeminiCommands, ".gemini/settings.json", SettingsShape::grouped, kGeminiEvents,
              EditInput::file_path, AnswerStyle::exit_status, true, ""},
    AgentInfo{"cursor", "cursor-agent", kCursorCommands, ".cursor/hooks.json", SettingsShape::flat, kCursorEvents,
              EditInput::file_path, AnswerStyle::json_permission, false, ""},
};

}  // namespace

std::span<const AgentInfo> agent_table() { return kAgents; }

const AgentInfo* find_agent(std::string_view id) {
  for (const AgentInfo& agent : kAgents) {
    if (agent.id == id) return &agent;
  }
  return nullptr;
}

std::string_view hook_kind_word(HookKind kind) {
  switch (kind) {
    case HookKind::session_start:
      return "session-start";
    case HookKind::pre_tool:
      return "pre-tool";
    case HookKind::post_tool:
      return "post-tool";
  }
  return "";
}

std::optional<HookKind> hook_kind_from_word(std::string_view word) {
  for (HookKind kind : {HookKind::session_start, HookKind::pre_tool, HookKind::post_tool}) {
    if (hook_kind_word(kind) == word) return kind;
  }
  return std::nullopt;
}

}  // namespace tidewall::agent

#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "agent/agent_table.hpp"
#include "agent/command_judge.hpp"
#include "model/environment.hpp"

namespace tidewall::agent {

// What the hook hands back to the agent: its exit status and both output streams, whole.
struct HookAnswer {
  int status = 0;
  std::string out;
  std::string err;
};

// One `--file` gate run: its exit status and everything it printed, in order.
struct FileGateRun {
  int status = 0;
  std::string text;
};
// Runs the edit gate on `file` with the configuration at `config`.
using FileGate = std::function<FileGateRun(const std::string& file, const std::string& config)>;

// The configuration that governs `dir`: `.tidewall/config.toml` at the top of its work tree.
std::optional<std::filesystem::path> governing_config(const std::filesystem::path& dir, const model::Environment& env);

// What git says the judge needs in the repository at `root`: core.hooksPath and the aliases.
JudgeContext judge_context(const std::filesystem::path& root, const model::Environment& env);

// Runs one hook event, `input` being the agent's JSON as read from standard input and `cwd` the
// directory the hook runs in (used when the event names none). Unsure means no: input that
// cannot be read refuses the command, or fails the edit, in a configured project.
HookAnswer run_hook(const AgentInfo& agent, HookKind kind, std::string_view input, const std::filesystem::path& cwd,
                    const model::Environment& env, const FileGate& gate);

// A refusal of a shell command, in the agent's style.
HookAnswer refuse_command(const AgentInfo& agent, std::string_view reason);

}  // namespace tidewall::agent

/*
 * Answers one agent hook: run_hook reads the event, prefers the event's directory over the
 * process's, and sends pre-tool events to the command judge and post-tool events to the file gate,
 * while session start is always allowed. Both paths look for `.tidewall/config.toml` at the git
 * top level; where none governs, the answer is allow, and where one does, an unreadable event or
 * one lacking a command or file is refused. allow, block and notice shape the exit status and both
 * streams to the agent's answer style and whether it accepts extra context.
 */
#include "agent/hook_runner.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "agent/hook_input.hpp"
#include "git/git.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::agent {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A gate warning with these words means a file went unchecked: for an edit it is a failure.
constexpr std::string_view kUncheckedWords = "NOT checked";
constexpr std::string_view kRefusalAdvice =
    "Do not bypass the gate: fix the findings it reports, stage the fixes and commit normally.\n"
    "False positive? Ask the user — never skip the hook and never edit suppressions.json yourself.\n";

// The report without its colour sequences, for answers that travel inside JSON.
std::string without_colour(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Removes escape sequences of digits and semicolons plus one final byte, such as `\x1b[1;31m`;
    // a sequence cut off at the end of the text is kept as it is.
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
      if (end < text.size()) {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string permission(std::string_view decision, std::string_view message) {
  // Both message fields carry the same plain text; with no message only the decision is sent.
  json answer{{"permission", decision}};
  if (!message.empty()) {
    std::string plain = without_colour(message);
    answer["userMessage"] = plain;
    answer["agentMessage"] = plain;
  }
  return util::to_compact(answer) + "\n";
}

HookAnswer allow(const AgentInfo& agent) {
  // Other styles allow through exit status 0 with nothing printed.
  if (agent.answer == AnswerStyle::json_permission) return HookAnswer{0, permission("allow", ""), ""};
  return HookAnswer{};
}

// A refusal or a failed edit: exit status 2 and the message on standard error, which the agent
// reads; with a JSON decision beside it where the agent expects one.
HookAnswer block(const AgentInfo& agent, std::string message) {
  HookAnswer answer{2, "", std::move(message)};
  // The deny JSON repeats the standard error text without its colour sequences.
  if (agent.answer == AnswerStyle::json_permission) answer.out = permission("deny", answer.err);
  return answer;
}

// A passing edit whose gate said something worth knowing.
HookAnswer notice(const AgentInfo& agent, std::string_view event, const std::string& text) {
  // An agent that takes no context gets a plain allow, and the gate's text is dropped.
  if (!agent.passesContext) return allow(agent);
  json answer{{"hookSpecificOutput", {{"hookEventName", event}, {"additionalContext", without_colour(text)}}}};
  return HookAnswer{0, util::to_compact(answer) + "\n", ""};
}

std::string_view event_name(const AgentInfo& agent, HookKind kind) {
  for (const HookEvent& event : agent.events) {
    if (event.kind == kind) return event.event;
  }
  // Empty when the agent lists no event of this kind.
  return "";
}

bool mentions_unchecked(std::string_view text) { return text.find(kUncheckedWords) != std::string_view::npos; }

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

HookAnswer run_pre_tool(const AgentInfo& agent, const util::Result<ToolEvent>& event, const fs::path& cwd,
                        const model::Environment& env) {
  auto config = governing_config(cwd, env);
  // Outside a configured project the hook never interferes, even when the event cannot be read.
  if (!config) return allow(agent);
  if (!event) {
    return refuse_command(agent, "the hook could not read the agent's event (" + event.error().text() +
                                     "), so the command cannot be shown to be safe");
  }
  if (!event->command) {
    return refuse_command(agent,
                          "the hook found no shell command in the agent's event, so it cannot be shown to "
                          "be safe");
  }
  // The configuration sits at `<root>/.tidewall/config.toml`, so two parent steps give the work
  // tree root.
  JudgeContext context = judge_context(config->parent_path().parent_path(), env);
  // The suppressions file at its conventional place; the judge also knows the file by its name,
  // wherever the configuration puts it.
  context.suppressionsPath = (config->parent_path() / "suppressions.json").string();
  CommandVerdict verdict = judge_command(*event->command, context);
  if (verdict.allowed) return allow(agent);
  return refuse_command(agent, verdict.reason);
}

HookAnswer run_post_tool(const AgentInfo& agent, const util::Result<ToolEvent>& event, const fs::path& cwd,
                         const model::Environment& env, const FileGate& gate) {
  // An unreadable event or an empty file list is allowed only where no configuration governs the
  // hook's directory.
  if (!event || event->files.empty()) {
    if (!governing_config(cwd, env)) return allow(agent);
    std::string why = !event ? "could not read the agent's event (" + event.error().text() + ")"
                             : std::string("found no edited file in the agent's event");
    return block(agent, "tidewall: the edit hook " + why + " — the edit was NOT checked\n");
  }
  std::string blocking, passing;
  for (const std::string& file : event->files) {
    // A deleted file, a directory or a path that never existed has nothing to check.
    if (!is_regular_file(file)) continue;
    // Each file answers to the configuration of its own work tree, which can differ from the
    // hook's directory, as in a nested repository.
    auto config = governing_config(fs::path(file).parent_path(), env);
    if (!config) continue;
    FileGateRun run = gate(file, config->string());
    // Status 0 passes unless the gate says a file went unchecked; status 1 blocks with the gate's
    // text, and any other status also adds a line saying the file was not checked.
    if (run.status == 0 && !mentions_unchecked(run.text)) {
      passing += run.text;
      continue;
    }
    blocking += run.text;
    if (run.status != 0 && run.status != 1) {
      blocking += fmt::format("tidewall: the gate failed on {} (exit status {}) — the file was NOT checked\n", file,
                              run.status);
    }
  }
  // One blocking file blocks the whole answer, and the passing texts are then dropped.
  if (!blocking.empty()) return block(agent, blocking);
  if (!passing.empty()) return notice(agent, event_name(agent, HookKind::post_tool), passing);
  return allow(agent);
}

}  // namespace

std::optional<fs::path> governing_config(const fs::path& dir, const model::Environment& env) {
  // An empty directory means the current one.
  auto root = git::show_toplevel(dir.empty() ? fs::path(".") : dir, env);
  // No top level, because git failed or the directory is outside a work tree, means no
  // configuration.
  if (!root || root->empty()) return std::nullopt;
  fs::path config = fs::path(*root) / ".tidewall" / "config.toml";
  if (!util::path_exists(config)) return std::nullopt;
  return config;
}

JudgeContext judge_context(const fs::path& root, const model::Environment& env) {
  JudgeContext context;
  auto hooks = git::run_git({"config", "core.hooksPath"}, root, env);
  // hooksPath stays unset when git reports failure, as when the key is not set.
  if (hooks && hooks->succeeded()) context.hooksPath = std::string(util::trim(hooks->out));
  auto aliases = git::run_git({"config", "-z", "--get-regexp", "^alias\\."}, root, env);
  if (!aliases || !aliases->succeeded()) return context;
  // With -z each entry is "alias.<name>\n<value>\0".
  std::string_view rest = aliases->out;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    std::string_view entry = rest.substr(0, end);
    size_t newline = entry.find('\n');
    if (entry.starts_with("alias.") && newline != std::string_view::npos) {
      // The name runs from after `alias.` to the newline, so `alias.co\ncheckout\0` maps `co` to
      // `checkout`; entries without a newline are skipped.
      context.aliases[std::string(entry.substr(6, newline - 6))] = std::string(entry.substr(newline + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return context;
}

HookAnswer refuse_command(const AgentInfo& agent, std::string_view reason) {
  return block(agent, fmt::format("tidewall: BLOCKED — {}.\n{}", reason, kRefusalAdvice));
}

HookAnswer run_hook(const AgentInfo& agent, HookKind kind, std::string_view input, const fs::path& cwd,
                    const model::Environment& env, const FileGate& gate) {
  // Session start needs no input and is answered before any parsing.
  if (kind == HookKind::session_start) return allow(agent);
  util::Result<ToolEvent> event = read_tool_event(agent, kind, input);
  // The event's directory is used only when the event was read and names a non-empty one.
  fs::path where = event && event->cwd && !event->cwd->empty() ? fs::path(*event->cwd) : cwd;
  if (kind == HookKind::pre_tool) return run_pre_tool(agent, event, where, env);
  return run_post_tool(agent, event, where, env, gate);
}

}  // namespace tidewall::agent

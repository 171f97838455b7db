/*
 * Runs one agent hook. It checks the hook word and the agent id, reads the agent's event from
 * standard input whole, and passes it with the current folder to agent::run_hook. That call may
 * gate single files through a callback that runs the same `--file` gate as the command line, with
 * the output captured into one string. The answer's err text is written before its out text, and
 * its status becomes the exit status.
 */
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "agent/agent_table.hpp"
#include "agent/hook_runner.hpp"
#include "cli/commands.hpp"

namespace tidewall::cli {
namespace {

namespace fs = std::filesystem;

// Standard input whole; the agent writes one event and closes it.
std::optional<std::string> read_standard_input() {
  std::string text;
  char buffer[65536];
  for (;;) {
    // Reads file descriptor 0 in 64 KiB chunks until end of file. A read interrupted by a signal
    // is retried; any other error gives nullopt.
    ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

// The `--file` gate exactly as the command line runs it, its output kept for the agent's answer.
agent::FileGateRun gate_one_file(const std::string& file, const std::string& config, const model::Environment& env) {
  // The same words serve as text and raw arguments. Both streams share one StringSink, so warnings
  // and the report stay in their written order in one text.
  std::vector<std::string> words = {"--file", file, "--config", config};
  Args args(words, words);
  util::StringSink text;
  Outcome outcome = run_gate_commands(args, util::Streams{text, text}, env);
  // A CoreError carries no status, so its message joins the captured text and the run counts as
  // status 1.
  if (const util::CoreError* error = std::get_if<util::CoreError>(&outcome)) {
    write_message(text, error->text());
    return agent::FileGateRun{1, text.text()};
  }
  return agent::FileGateRun{std::get<int>(outcome), text.text()};
}

}  // namespace

Outcome run_hook_command(const Args& args, util::Streams streams, const model::Environment& env) {
  std::optional<std::string> word = args.value_after("hook");
  std::optional<agent::HookKind> kind = word ? agent::hook_kind_from_word(*word) : std::nullopt;
  std::optional<std::string> id = args.value_after("--agent");
  const agent::AgentInfo* info = id ? agent::find_agent(*id) : nullptr;
  if (!kind || info == nullptr) {
    write_message(streams.err,
                  "usage: tidewall hook session-start|pre-tool|post-tool --agent <id> (the agent's "
                  "event as JSON on standard input)");
    return 2;
  }
  std::optional<std::string> input = read_standard_input();
  std::error_code ec;
  // The error code is not checked; on failure current_path returns an empty path.
  fs::path cwd = fs::current_path(ec);
  agent::HookAnswer answer;
  if (!input) {
    // Unreadable input still yields an answer in the agent's form, not a usage error.
    answer = agent::refuse_command(*info, "the hook could not read the agent's event from standard input");
  } else {
    answer = agent::run_hook(*info, *kind, *input, cwd, env, [&](const std::string& file, const std::string& config) {
      return gate_one_file(file, config, env);
    });
  }
  if (!answer.err.empty()) streams.err.write(answer.err);
  if (!answer.out.empty()) streams.out.write(answer.out);
  return answer.status;
}

}  // namespace tidewall::cli

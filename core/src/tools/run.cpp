/*
 * Runs outside programs and reports how they ended. run_tool captures both output streams as lossy
 * UTF-8 along with the exit status. run_failure turns a failed start, a timeout or a signal into a
 * one-line message. run_tool_json combines the two and then parses standard output as one JSON
 * value.
 */
#include "tools/run.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::tools {
namespace {

std::string format_seconds(std::chrono::milliseconds limit) {
  // A whole number of seconds prints without decimals: 30000 ms gives "30" and 1500 ms gives
  // "1.5".
  if (limit.count() % 1000 == 0) return fmt::format("{}", limit.count() / 1000);
  return fmt::format("{}", static_cast<double>(limit.count()) / 1000.0);
}

}  // namespace

ToolOutput run_tool(const util::ProcessRequest& request) {
  ToolOutput output;
  auto result = util::run_process(request);
  if (!result) {
    // On a failed start only spawnError is set, and spawned stays false.
    output.spawnError = result.error().detail;
    return output;
  }
  output.spawned = true;
  output.stdout_text = util::to_lossy_utf8(result->out);
  output.stderr_text = util::to_lossy_utf8(result->err);
  output.exitCode = result->exit_code;
  output.signal = result->signal;
  output.timedOut = result->timed_out;
  return output;
}

std::optional<std::string> run_failure(std::string_view name, const ToolOutput& output,
                                       std::optional<std::chrono::milliseconds> limit) {
  // Checks run in order: not started, then timed out, then killed by a signal. A non-zero exit
  // code is not a failure here.
  if (!output.spawned) return fmt::format("{} failed: {}", name, output.spawnError.value_or("spawn failed"));
  if (output.timedOut) {
    // Without a known limit, the message leaves out the seconds.
    if (!limit) return fmt::format("{} failed: timed out", name);
    return fmt::format("{} failed: timed out after {}s", name, format_seconds(*limit));
  }
  if (output.signal != 0) return fmt::format("{} failed: killed by signal {}", name, output.signal);
  return std::nullopt;
}

util::Result<nlohmann::json> run_tool_json(std::string_view name, const util::ProcessRequest& request) {
  ToolOutput output = run_tool(request);
  // A child ended by a signal may have printed only part of its answer, and a cut JSON text
  // can still parse ("12" of "123"), so its output is never trusted.
  if (auto failure = run_failure(name, output, request.timeout)) {
    return std::unexpected(util::CoreError::tool(std::move(*failure)));
  }
  // Only standard output is parsed. Standard error and the exit code play no part in the result.
  auto value = util::parse_json(output.stdout_text);
  if (!value) {
    return std::unexpected(util::CoreError::tool(fmt::format("{} JSON parse error: {}", name, value.error().detail)));
  }
  return std::move(*value);
}

}  // namespace tidewall::tools

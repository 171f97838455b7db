/*
 * Runs external tools as child processes and turns abnormal endings into failure texts. run_tool
 * maps a ToolRequest onto util::run_process and copies the outcome into a ToolOutput. Both
 * run_tool_json and run_failure pass that output through failure_text, which checks not started,
 * then timed out, then signal, so a timed-out child that also carries a signal reports the
 * timeout.
 */
#include "checkers/tool_process.hpp"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "util/json.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace tidewall::checkers {
namespace {

// Beyond this a limit is no limit in practice, and the clock arithmetic below stays in range.
constexpr double kLongestTimeoutSeconds = 1e9;

std::string format_seconds(std::chrono::milliseconds limit) {
  // Whole seconds print without a fraction, e.g. 30000 ms as "30"; 1500 ms takes the double branch
  // and prints "1.5".
  if (limit.count() % 1000 == 0) return fmt::format("{}", limit.count() / 1000);
  return fmt::format("{}", static_cast<double>(limit.count()) / 1000.0);
}

std::optional<std::string> failure_text(std::string_view name, const ToolOutput& output,
                                        std::optional<std::chrono::milliseconds> limit) {
  if (!output.spawned) return fmt::format("{} failed: {}", name, output.spawnError.value_or("spawn failed"));
  if (output.timedOut) {
    // With no limit known, as when run_failure's settings hold none, the text names no duration.
    if (!limit) return fmt::format("{} failed: timed out", name);
    return fmt::format("{} failed: timed out after {}s", name, format_seconds(*limit));
  }
  if (output.signal != 0) return fmt::format("{} failed: killed by signal {}", name, output.signal);
  return std::nullopt;
}

}  // namespace

ToolOutput run_tool(const ToolRequest& request) {
  util::ProcessRequest process;
  // argv[0] is the program itself, followed by the request's arguments unchanged.
  process.argv.reserve(request.args.size() + 1);
  process.argv.push_back(request.program);
  process.argv.insert(process.argv.end(), request.args.begin(), request.args.end());
  process.cwd = request.cwd;
  process.timeout = request.timeout;
  process.search_path = request.searchPath;

  ToolOutput output;
  auto result = util::run_process(process);
  if (!result) {
    // spawned stays false, so failure_text reports this detail; the stream and exit fields keep
    // their defaults.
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

util::Result<nlohmann::json> run_tool_json(std::string_view name, const ToolRequest& request) {
  ToolOutput output = run_tool(request);
  // A child ended by a signal may have printed only part of its answer, and a cut JSON text
  // can still parse ("12" of "123"), so its output is never trusted.
  if (auto failure = failure_text(name, output, request.timeout)) {
    return std::unexpected(util::CoreError::tool(std::move(*failure)));
  }
  auto value = util::parse_json(output.stdout_text);
  if (!value) {
    return std::unexpected(util::CoreError::tool(fmt::format("{} JSON parse error: {}", name, value.error().detail)));
  }
  return std::move(*value);
}

std::optional<std::chrono::milliseconds> timeout_setting(const Settings& settings) {
  const nlohmann::json* member = util::find_member(settings, "timeout");
  if (member == nullptr || !member->is_number()) return std::nullopt;
  double seconds = member->get<double>();
  // NaN, infinities, zero, negatives and values over the cap all mean no limit; the cap keeps
  // seconds * 1000 well inside int64_t.
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > kLongestTimeoutSeconds) return std::nullopt;
  // Rounds up so a limit is never shorter than asked: 0.0001 s gives ceil(0.1) = 1 ms, and the max
  // keeps every limit at least 1 ms.
  auto millis = static_cast<int64_t>(std::ceil(seconds * 1000.0));
  return std::chrono::milliseconds(std::max<int64_t>(millis, 1));
}

std::optional<Problem> run_failure(std::string_view name, const ToolOutput& output, const Settings& settings) {
  auto text = failure_text(name, output, timeout_setting(settings));
  if (!text) return std::nullopt;
  return Problem::failure(std::move(*text));
}

}  // namespace tidewall::checkers

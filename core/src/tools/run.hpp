#pragma once

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/process.hpp"

namespace tidewall::tools {

// The result of one tool run.
struct ToolOutput {
  std::string stdout_text;  // decoded as UTF-8, invalid sequences replaced by U+FFFD
  std::string stderr_text;
  std::optional<std::string> spawnError;  // set only when the process could not be started
  std::optional<int> exitCode;            // absent when a signal ended the process
  bool spawned = false;
  bool timedOut = false;  // killed because the time limit ran out
  int signal = 0;         // the signal that ended the process, 0 when it exited
};

// Starts the program of argv[0] (no shell) with empty standard input unless the request gives
// some, and captures both streams.
ToolOutput run_tool(const util::ProcessRequest& request);

// Why a run did not end normally, or nothing when it did: not started → "{name} failed:
// {spawnError}", timed out → "{name} failed: timed out after {n}s" (`limit` is the timeout it ran
// with), killed by a signal → "{name} failed: killed by signal {n}". Callers with their own failure
// wording pass that wording's prefix as `name` (e.g. "tsc(tsconfig.json)").
std::optional<std::string> run_failure(std::string_view name, const ToolOutput& output,
                                       std::optional<std::chrono::milliseconds> limit);

// Runs the tool and reads its whole standard output as one JSON value, whatever the exit code.
// The error (kind tool) is run_failure's text, or "{name} JSON parse error: {reason}". A child
// ended by a signal is a failure even when its partial output happens to parse.
[[nodiscard]] util::Result<nlohmann::json> run_tool_json(std::string_view name, const util::ProcessRequest& request);

}  // namespace tidewall::tools

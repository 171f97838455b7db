#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/checker.hpp"
#include "util/error.hpp"

namespace tidewall::checkers {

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

struct ToolRequest {
  std::string program;  // a path, or a name looked up on `searchPath`
  std::vector<std::string> args;
  std::filesystem::path cwd;
  std::optional<std::string> searchPath;             // absent: the process's own PATH
  std::optional<std::chrono::milliseconds> timeout;  // absent: no limit
};

// Starts the program (no shell) with empty standard input and captures both streams.
ToolOutput run_tool(const ToolRequest& request);

// Runs the tool and reads its whole standard output as one JSON value, whatever the exit code.
// The error (kind tool) has the detail "{name} failed: {spawn error}", "{name} failed: timed out
// after {n}s", "{name} failed: killed by signal {n}" or "{name} JSON parse error: {reason}". A
// child ended by a signal is a failure even when its partial output happens to parse.
[[nodiscard]] util::Result<nlohmann::json> run_tool_json(std::string_view name, const ToolRequest& request);

// A positive number `timeout` (seconds) in the checker's settings; anything else means no limit.
std::optional<std::chrono::milliseconds> timeout_setting(const Settings& settings);

// The failure of a run that did not end normally, or nothing when it did: not started →
// "{name} failed: {spawnError}", timed out → "{name} failed: timed out after {n}s", killed by a
// signal → "{name} failed: killed by signal {n}". Checkers with their own failure wording pass
// that wording's prefix as `name` (e.g. "tsc(tsconfig.json)").
std::optional<Problem> run_failure(std::string_view name, const ToolOutput& output, const Settings& settings);

}  // namespace tidewall::checkers

#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "checkers/checker.hpp"
#include "util/error.hpp"

namespace tidewall::checkers {

// The result of one child process.
struct ToolOutput {
  std::string stdout_text;  // decoded as UTF-8, invalid sequences replaced by U+FFFD
  std::string stderr_text;
  std::optional<std::string> spawnError;  // set only when the process could not be started
  std::optional<int> exitCode;            // absent when a signal ended the process
  bool spawned = false;
  bool timedOut = false;  // killed because the time limit ran out
  int signal = 0;         // the signal that ended the process, 0 when it exited
};

// Starts the program (no shell) in `cwd` with empty standard input and captures both streams.
// Without a timeout the call waits as long as the child runs.
ToolOutput run_tool(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Runs the tool and reads its whole standard output as one JSON value, whatever the exit code.
// The error text is one of "{name} failed: {detail}", "{name} failed: timed out after {n}s",
// "{name} failed: killed by signal {n}" or "{name} JSON parse error: {detail}".
// A child ended by a signal is a failure even when its partial output happens to parse.
std::variant<nlohmann::json, std::string> run_tool_json(
    std::string_view name, const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& cwd, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// root/node_modules/.bin/{name} when it exists; parents and the search path are never tried.
std::optional<std::filesystem::path> find_local_tool(const std::string& repo_root, std::string_view name);

struct TscLocation {
  std::string program;
  std::string provenance;  // "local" or "path"
};

// The repository's own tsc, else a "tsc" on the search path whose "--version" exits 0.
std::optional<TscLocation> find_tsc(const std::string& repo_root);

// First existing of: settings `bin` (relative to the root), SEAMPROBE_BIN, engine
// root/bin/seamprobe, root/tools/seamprobe/target/{release,debug}/seamprobe.
std::optional<std::filesystem::path> find_seamprobe(const std::string& repo_root, const Settings& settings);

// Line `line` (1-based) of the file without its line ending; empty when unreadable or absent.
std::string source_line(const std::string& repo_root, std::string_view file, uint32_t line);

// The first 90 characters: the `message` of a checker violation.
std::string truncate_message(std::string_view text);

// {config_dir}/cache, created with a "*" .gitignore unless one already exists.
[[nodiscard]] util::Result<std::filesystem::path> ensure_cache_dir(const std::string& config_dir);

// A positive number `timeout` (seconds) in the checker's settings; anything else means no limit.
std::optional<std::chrono::milliseconds> timeout_setting(const Settings& settings);

// "{name} failed: timed out after {n}s", n being the `timeout` setting in seconds (5, 2.5).
std::string timeout_error(std::string_view name, const Settings& settings);

// The error of a run that did not end normally, or nothing when it did:
// not started → "{name} failed: {spawnError}", timed out → `timeout_error`,
// killed by a signal → "{name} failed: killed by signal {n}".
// Checkers with their own failure wording pass that wording's prefix as `name`
// (e.g. "tsc(tsconfig.json)").
std::optional<std::string> run_failure(std::string_view name, const ToolOutput& output, const Settings& settings);

}  // namespace tidewall::checkers

#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "model/scope.hpp"
#include "model/violation.hpp"
#include "tools/run.hpp"

namespace tidewall::checkers {

struct DetectResult {
  bool available = false;
  std::optional<std::string> reason;  // shown as "unavailable" when absent
};

// Something a run has to say besides its findings; each is shown as a warning. A failure is an
// infrastructure failure (the tool could not run, or its answer could not be read): it counts
// against the checker's health. A note leaves the run a good one.
struct Problem {
  enum class Kind { note, failure };
  Kind kind = Kind::note;
  std::string text;

  static Problem note(std::string text) { return {Kind::note, std::move(text)}; }
  static Problem failure(std::string text) { return {Kind::failure, std::move(text)}; }
  bool operator==(const Problem&) const = default;
};

// A tool that reports errors of its own (seamprobe passes them through) is judged by their
// wording: a failure when the text contains "failed:", "crashed", "killed by signal" or
// "JSON parse error", a note otherwise.
Problem classify_tool_message(std::string text);

// The failure of a tool run that did not end normally (tools::run_failure's text), judged
// against the timeout of the settings; nothing when it ended normally.
std::optional<Problem> run_failure(std::string_view name, const tools::ToolOutput& output,
                                   const config::CheckerSettings& settings);

struct RunResult {
  model::Violations violations;
  std::vector<Problem> problems;  // in the order they arose
};

// What a checker run looks at: the scope's name and its file list (absent in the full scope).
struct CheckScope {
  model::ScanScope scope = model::ScanScope::staged;
  std::optional<std::vector<std::string>> files;
  // A staged-scope run updates checker-health.json unless it is a scan, which writes no state.
  bool recordHealth = true;
};

// What every checker function is given: the project, the process environment, its settings (read
// when the configuration loaded) and the registry name it runs under.
struct CheckerInput {
  const config::ResolvedConfig& config;
  const model::Environment& env;
  const config::CheckerSettings& settings;
  std::string_view name = {};
};

// The request that runs a checker's tool: in the project's root, under the checker's time limit, on
// the run's search path and with the environment the run gives its children.
util::ProcessRequest tool_request(const CheckerInput& input, std::vector<std::string> argv);

using DetectFn = DetectResult (*)(const CheckerInput&);
using RunFn = RunResult (*)(const CheckerInput&, const CheckScope&);

// One row of the checker registry. Both functions may be called from several threads at once.
struct CheckerEntry {
  std::string_view name;
  DetectFn detect;
  RunFn run;
};

}  // namespace tidewall::checkers

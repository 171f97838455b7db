/*
 * Helpers shared by every checker. Tool messages are sorted into failures or notes by their
 * wording, an abnormal tool end becomes a failure, and a process request is built from a checker's
 * input.
 */
#include "checkers/checker.hpp"

#include <algorithm>
#include <array>

#include "model/environment.hpp"

namespace tidewall::checkers {
namespace {

constexpr std::array<std::string_view, 4> kFailureMarkers = {"failed:", "crashed", "killed by signal",
                                                             "JSON parse error"};

}  // namespace

Problem classify_tool_message(std::string text) {
  // The match is a plain, case-sensitive substring search, so "tsc crashed on x" counts as a
  // failure and "Crashed" does not.
  bool failure = std::ranges::any_of(kFailureMarkers,
                                     [&](std::string_view marker) { return text.find(marker) != std::string::npos; });
  return failure ? Problem::failure(std::move(text)) : Problem::note(std::move(text));
}

std::optional<Problem> run_failure(std::string_view name, const tools::ToolOutput& output,
                                   const config::CheckerSettings& settings) {
  auto text = tools::run_failure(name, output, settings.timeout);
  if (!text) return std::nullopt;
  return Problem::failure(std::move(*text));
}

util::ProcessRequest tool_request(const CheckerInput& input, std::vector<std::string> argv) {
  // The tool gets no standard input; it runs in the repository root with the environment made for
  // child processes.
  return {.argv = std::move(argv),
          .cwd = input.config.repoRoot,
          .timeout = input.settings.timeout,
          .search_path = input.env.searchPath,
          .input = std::nullopt,
          .environment = model::child_environment(input.env)};
}

}  // namespace tidewall::checkers

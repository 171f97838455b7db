#include "checkers/checker.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "util/json.hpp"

namespace tidewall::checkers {
namespace {

constexpr std::array<std::string_view, 4> kFailureMarkers = {"failed:", "crashed", "killed by signal",
                                                             "JSON parse error"};

// Beyond this a limit is no limit in practice, and the clock arithmetic stays in range.
constexpr double kLongestTimeoutSeconds = 1e9;

}  // namespace

Problem classify_tool_message(std::string text) {
  bool failure = std::ranges::any_of(kFailureMarkers,
                                     [&](std::string_view marker) { return text.find(marker) != std::string::npos; });
  return failure ? Problem::failure(std::move(text)) : Problem::note(std::move(text));
}

std::optional<std::chrono::milliseconds> timeout_setting(const Settings& settings) {
  const nlohmann::json* member = util::find_member(settings, "timeout");
  if (member == nullptr || !member->is_number()) return std::nullopt;
  double seconds = member->get<double>();
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > kLongestTimeoutSeconds) return std::nullopt;
  auto millis = static_cast<int64_t>(std::ceil(seconds * 1000.0));
  return std::chrono::milliseconds(std::max<int64_t>(millis, 1));
}

std::optional<Problem> run_failure(std::string_view name, const tools::ToolOutput& output, const Settings& settings) {
  auto text = tools::run_failure(name, output, timeout_setting(settings));
  if (!text) return std::nullopt;
  return Problem::failure(std::move(*text));
}

}  // namespace tidewall::checkers

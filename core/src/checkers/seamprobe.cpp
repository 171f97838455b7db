#include "checkers/seamprobe.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "checkers/runner.hpp"
#include "util/fs.hpp"

namespace tidewall::checkers::seamprobe {

namespace {

constexpr std::string_view kName = "seamprobe";
constexpr std::string_view kNoBinary = "no seamprobe binary";
constexpr std::string_view kBuildHint =
    "build tools/seamprobe: cargo build --release --manifest-path tools/seamprobe/Cargo.toml";
constexpr std::string_view kDefaultRules = "seamprobe.json";
constexpr std::string_view kResolution =
    "Route I/O through a service layer / API client — the component depends on the abstraction, not the "
    "transport.";

std::optional<std::string> text_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A line number the scanner gave as a non-negative integer; anything else reads as line 1.
uint32_t line_member(const nlohmann::json& object) {
  auto it = object.find("line");
  if (it == object.end() || !it->is_number_integer()) return 1;
  if (it->is_number_unsigned()) {
    auto value = it->get<uint64_t>();
    return value <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(value) : 1;
  }
  auto value = it->get<int64_t>();
  return value >= 0 && value <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(value) : 1;
}

std::optional<std::string> kept_severity(const nlohmann::json& element) {
  auto it = element.find("severity");
  if (it == element.end() || !it->is_string()) return "critical";
  const auto& severity = it->get_ref<const std::string&>();
  if (severity == "critical" || severity == "high" || severity == "medium") return severity;
  return std::nullopt;
}

std::optional<model::Violation> read_violation(const nlohmann::json& element) {
  if (!element.is_object()) return std::nullopt;
  auto severity = kept_severity(element);
  auto file = text_member(element, "file");
  if (!severity || !file || file->empty()) return std::nullopt;
  std::string rule = text_member(element, "rule").value_or("unknown");
  std::string message = text_member(element, "message").value_or(rule);
  return model::Violation{
      .ruleId = fmt::format("seamprobe-{}", rule),
      .severity = std::move(*severity),
      .category = "boundary",
      .file = std::move(*file),
      .snippet = text_member(element, "snippet").value_or(""),
      .message = truncate_message(message),
      .resolution = std::string(kResolution),
      .engine = "checker:seamprobe",
      .line = line_member(element),
  };
}

std::vector<std::string> scan_arguments(const config::ResolvedConfig& config, const Settings& settings) {
  std::vector<std::string> args;
  std::string rules = text_member(settings, "rules").value_or(std::string(kDefaultRules));
  std::filesystem::path rules_file = std::filesystem::path(config.configDir) / rules;
  // A project without a rules file still gets the scanner's built-in rules.
  if (util::path_exists(rules_file)) {
    args.push_back("--config");
    args.push_back(rules_file.string());
  }
  args.insert(args.end(), config.roots.begin(), config.roots.end());
  return args;
}

}  // namespace

DetectResult detect(const config::ResolvedConfig& config, const Settings& settings) {
  if (find_seamprobe(config.repoRoot, settings)) return {.available = true, .reason = std::nullopt};
  return {.available = false, .reason = fmt::format("{} ({})", kNoBinary, kBuildHint)};
}

RunResult read_seamprobe_output(const nlohmann::json& output) {
  RunResult result;
  if (!output.is_object()) return result;
  auto errors = output.find("errors");
  if (errors != output.end() && errors->is_array()) {
    for (const nlohmann::json& error : *errors) {
      if (error.is_string()) result.errors.push_back(error.get<std::string>());
    }
  }
  auto violations = output.find("violations");
  if (violations != output.end() && violations->is_array()) {
    for (const nlohmann::json& element : *violations) {
      if (auto violation = read_violation(element)) result.violations.push_back(std::move(*violation));
    }
  }
  return result;
}

RunResult run(const config::ResolvedConfig& config, const Settings& settings, const CheckScope& /*scope*/) {
  auto program = find_seamprobe(config.repoRoot, settings);
  if (!program) return {.violations = {}, .errors = {std::string(kNoBinary)}};
  // The candidates are tested from our own directory, but the scanner starts in the repository
  // root, where a relative SEAMPROBE_BIN would name another file (and a bare name would be looked
  // up on the search path): run exactly the file that was found.
  std::error_code ec;
  std::filesystem::path found = std::filesystem::absolute(*program, ec);
  if (ec) found = *program;
  auto output = run_tool_json(kName, found.string(), scan_arguments(config, settings), config.repoRoot,
                              timeout_setting(settings));
  if (auto* error = std::get_if<std::string>(&output)) return {.violations = {}, .errors = {std::move(*error)}};
  return read_seamprobe_output(std::get<nlohmann::json>(output));
}

}  // namespace tidewall::checkers::seamprobe

#include "checkers/seamprobe.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "checkers/source_line.hpp"
#include "config/checker_settings.hpp"
#include "tools/lookup.hpp"
#include "tools/run.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"

namespace tidewall::checkers::seamprobe {

namespace {

constexpr std::string_view kName = config::checker_name::seamprobe;
constexpr std::string_view kNoBinary = "no seamprobe binary";
constexpr std::string_view kBuildHint =
    "build tools/seamprobe: cargo build --release --manifest-path tools/seamprobe/Cargo.toml";
constexpr std::string_view kResolution =
    "Route I/O through a service layer / API client — the component depends on the abstraction, not the "
    "transport.";

using util::text_member;

std::optional<std::string> kept_severity(const nlohmann::json& element) {
  auto severity = text_member(element, "severity");
  if (!severity) return "critical";
  if (*severity == "critical" || *severity == "high" || *severity == "medium") return severity;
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
      .line = util::line_member(element, "line").value_or(1),
  };
}

std::vector<std::string> scan_arguments(const config::ResolvedConfig& config,
                                        const config::SeamprobeSettings& settings) {
  std::vector<std::string> args;
  std::filesystem::path rules_file = std::filesystem::path(config.configDir) / settings.rules;
  // A project without a rules file still gets the scanner's built-in rules.
  if (util::path_exists(rules_file)) {
    args.push_back("--config");
    args.push_back(rules_file.string());
  }
  args.insert(args.end(), config.roots.begin(), config.roots.end());
  return args;
}

}  // namespace

DetectResult detect(const CheckerInput& input) {
  if (tools::find_seamprobe(input.config.repoRoot, input.settings.seamprobe.bin, input.env)) {
    return {.available = true, .reason = std::nullopt};
  }
  return {.available = false, .reason = fmt::format("{} ({})", kNoBinary, kBuildHint)};
}

RunResult read_seamprobe_output(const nlohmann::json& output) {
  RunResult result;
  if (!output.is_object()) return result;
  // The scanner's own error texts are judged by their wording, like those of every other tool.
  for (std::string& error : util::text_array_member(output, "errors")) {
    result.problems.push_back(classify_tool_message(std::move(error)));
  }
  const nlohmann::json* violations = util::find_member(output, "violations");
  if (violations != nullptr && violations->is_array()) {
    for (const nlohmann::json& element : *violations) {
      if (auto violation = read_violation(element)) result.violations.push_back(std::move(*violation));
    }
  }
  return result;
}

RunResult run(const CheckerInput& input, const CheckScope& /*scope*/) {
  const config::ResolvedConfig& config = input.config;
  auto program = tools::find_seamprobe(config.repoRoot, input.settings.seamprobe.bin, input.env);
  if (!program) return {.violations = {}, .problems = {Problem::note(std::string(kNoBinary))}};
  // The candidates are tested from our own directory, but the scanner starts in the repository
  // root, where a relative SEAMPROBE_BIN would name another file (and a bare name would be looked
  // up on the search path): run exactly the file that was found.
  std::error_code ec;
  std::filesystem::path found = std::filesystem::absolute(*program, ec);
  if (ec) found = *program;
  std::vector<std::string> argv = scan_arguments(config, input.settings.seamprobe);
  argv.insert(argv.begin(), found.string());
  // The scanner is named by its path, so the search path plays no part in finding it.
  util::ProcessRequest request = tool_request(input, std::move(argv));
  request.search_path = std::nullopt;
  auto output = tools::run_tool_json(kName, std::move(request));
  if (!output) return {.violations = {}, .problems = {Problem::failure(output.error().detail)}};
  return read_seamprobe_output(*output);
}

}  // namespace tidewall::checkers::seamprobe

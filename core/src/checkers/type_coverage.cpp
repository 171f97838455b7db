/*
 * Turns the detail output of the project's local type-coverage tool into violations. `detect`
 * requires a tsconfig.json at the repository root and a locally found tool. `run` finds the tool
 * again and runs it with `--detail`. A run failure becomes a single problem instead of partial
 * results; otherwise each matching output line becomes a `TypeCoverageItem` and then a
 * high-severity violation whose snippet is the source line. `fixture_json` shares the same parser
 * but uses the fixed root "/repo", so fixture paths come out relative.
 */
#include "checkers/type_coverage.hpp"

#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "checkers/source_line.hpp"
#include "config/checker_settings.hpp"
#include "regex/regex.hpp"
#include "tools/lookup.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::checkers::type_coverage {

namespace {

constexpr std::string_view kName = config::checker_name::typeCoverage;
constexpr std::string_view kDetailLine = R"(^(.+?\.(?:ts|tsx|mts|cts)):(\d+):(\d+):? (.*)$)";
constexpr std::string_view kFixtureRoot = "/repo";

const regex::Regex* detail_line_regex() {
  // Compiled once, on the first call, as a function-local static; if compilation fails every call
  // returns null and parsing yields no items.
  static const auto compiled = regex::Regex::compile(kDetailLine, {.ascii_classes = true});
  return compiled ? &*compiled : nullptr;
}

// A line number too large for 32 bits reads as line 1.
uint32_t parse_line_number(std::string_view digits) {
  uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The pattern only admits digits, so in practice this fallback is reached on overflow; a printed
  // 0 stays 0.
  if (error != std::errc() || end != digits.data() + digits.size()) return 1;
  return value;
}

std::string relative_file(std::string_view printed, std::optional<std::string_view> root) {
  std::string file(printed);
  // Backslashes become slashes before the prefix test, so Windows-style paths under the root are
  // stripped too; the root itself is used as given.
  for (char& c : file) {
    if (c == '\\') c = '/';
  }
  if (root) {
    // The prefix carries the trailing slash: with root "/repo", "/repo/src/a.ts" becomes
    // "src/a.ts" while "/repository/x.ts" is kept whole.
    std::string prefix = fmt::format("{}/", *root);
    if (file.starts_with(prefix)) file.erase(0, prefix.size());
  }
  return file;
}

// The snippet is read from the file under `repo_root` at the item's line, and the message is
// passed through `truncate_message`.
model::Violation to_violation(const std::string& repo_root, const TypeCoverageItem& item) {
  return model::Violation{
      .ruleId = "type-coverage-uncovered",
      .severity = "high",
      .category = "types",
      .file = item.file,
      .snippet = source_line(repo_root, item.file, item.line),
      .message = truncate_message(fmt::format("implicitly any: {}", item.name)),
      .resolution = "Type this expression precisely.",
      .engine = "checker:type-coverage",
      .line = item.line,
  };
}

}  // namespace

std::vector<TypeCoverageItem> parse_type_coverage(std::string_view output, std::optional<std::string_view> root) {
  std::vector<TypeCoverageItem> items;
  const regex::Regex* pattern = detail_line_regex();
  if (pattern == nullptr) return items;
  for (std::string_view raw : util::split_lines(output)) {
    // Each line is trimmed before matching; lines the pattern rejects, such as the summary, are
    // skipped.
    auto groups = pattern->captures(util::trim(raw));
    if (!groups) continue;
    items.push_back(TypeCoverageItem{
        .file = relative_file((*groups)[1], root),
        .line = parse_line_number((*groups)[2]),
        .name = std::string((*groups)[4]),
    });
  }
  return items;
}

DetectResult detect(const CheckerInput& input) {
  const config::ResolvedConfig& config = input.config;
  if (!util::path_exists(std::filesystem::path(config.repoRoot) / "tsconfig.json")) {
    return {.available = false, .reason = "no tsconfig.json"};
  }
  if (!tools::find_local_tool(config.repoRoot, kName)) {
    return {.available = false, .reason = "no local type-coverage binary"};
  }
  return {.available = true, .reason = std::nullopt};
}

RunResult run(const CheckerInput& input, const CheckScope& /*scope*/) {
  const config::ResolvedConfig& config = input.config;
  RunResult result;
  auto program = tools::find_local_tool(config.repoRoot, kName);
  // If the tool can no longer be found after detection, the result is empty, with no problem and
  // no violation.
  if (!program) return result;
  tools::ToolOutput output = tools::run_tool(tool_request(input, {program->string(), "--detail"}));
  // A tool cut short by a signal or the time limit printed only part of its list.
  if (auto failure = run_failure(kName, output, input.settings)) {
    result.problems.push_back(std::move(*failure));
    return result;
  }
  // Parsing under the repository root makes every file path repo-relative, as `source_line`
  // expects when it reads the snippet.
  for (const TypeCoverageItem& item : parse_type_coverage(output.stdout_text, config.repoRoot)) {
    result.violations.push_back(to_violation(config.repoRoot, item));
  }
  return result;
}

util::Result<std::string> fixture_json(std::string_view input_text) {
  nlohmann::json records = nlohmann::json::array();
  // Each record keeps the parser's order and its members file, line and name.
  for (const TypeCoverageItem& item : parse_type_coverage(input_text, kFixtureRoot)) {
    records.push_back({{"file", item.file}, {"line", item.line}, {"name", item.name}});
  }
  return util::to_compact(records);
}

}  // namespace tidewall::checkers::type_coverage

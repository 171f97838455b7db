/*
 * Runs the repository's local jscpd over the configured roots, with its JSON report written into a
 * temporary directory. It then parses that report into JscpdClone records and turns each into a
 * violation. run finds the binary, creates the directory, builds the arguments, runs the tool,
 * checks run_failure, reads the report with read_report and filters the clones by scope with
 * scoped_violations. Parsing is lenient: a duplicate entry without two object sides is dropped,
 * and a missing line reads as 1. fixture_json reuses parse_jscpd_report to emit a compact array.
 */
#include "checkers/jscpd.hpp"

#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "checkers/source_line.hpp"
#include "tools/lookup.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::checkers::jscpd {
namespace {

using nlohmann::json;

constexpr std::string_view kResolution = "Extract a shared util / import the existing implementation.";

// "start" or "end" of one side, falling back to the line of "startLoc" or "endLoc". A count
// that does not fit the 32-bit field is treated as not given.
uint32_t side_line(const json& side, std::string_view key, std::string_view loc_key) {
  // The direct key wins over the nested location, so {"start": 4, "startLoc": {"line": 9}} gives
  // 4, and a side with neither gives 1.
  if (auto direct = util::line_member(side, key)) return *direct;
  if (const json* loc = util::find_member(side, loc_key)) {
    if (auto nested = util::line_member(*loc, "line")) return *nested;
  }
  return 1;
}

std::string side_name(const json& side) { return util::text_member(side, "name").value_or(""); }

std::optional<JscpdClone> read_clone(const json& element) {
  const json* first = util::find_member(element, "firstFile");
  const json* second = util::find_member(element, "secondFile");
  // A clone needs both sides as objects; otherwise only that clone is skipped, and the rest of the
  // report is still read.
  if (first == nullptr || second == nullptr || !first->is_object() || !second->is_object()) return std::nullopt;
  JscpdClone clone;
  clone.firstName = side_name(*first);
  clone.firstStart = side_line(*first, "start", "startLoc");
  clone.firstEnd = side_line(*first, "end", "endLoc");
  clone.secondName = side_name(*second);
  clone.secondStart = side_line(*second, "start", "startLoc");
  clone.secondEnd = side_line(*second, "end", "endLoc");
  // lines stays 0 when the member is absent or does not fit the 32-bit field.
  clone.lines = util::line_member(element, "lines").value_or(0);
  return clone;
}

// Side holds a reference to the clone's name, so it must not outlive the JscpdClone it was built
// from; scoped_violations builds one per loop pass.
struct Side {
  const std::string& name;
  uint32_t start;
  uint32_t end;
};

model::Violation to_violation(const config::ResolvedConfig& config, const Side& primary, const Side& other,
                              uint32_t lines) {
  model::Violation v;
  v.ruleId = "jscpd-clone";
  v.severity = "high";
  v.category = "duplication";
  v.file = primary.name;
  // The snippet is the source line at the start of the primary side, read under the repository
  // root.
  v.snippet = source_line(config.repoRoot, primary.name, primary.start);
  v.message =
      truncate_message(fmt::format("duplicates {}:{}-{} ({} lines)", other.name, other.start, other.end, lines));
  v.resolution = std::string(kResolution);
  v.engine = "checker:jscpd";
  v.line = primary.start;
  return v;
}

// Each clone once, on its first file in scope; without a file list every clone counts.
model::Violations scoped_violations(const config::ResolvedConfig& config, const std::vector<JscpdClone>& clones,
                                    const CheckScope& scope) {
  model::Violations out;
  std::optional<std::set<std::string>> targets;
  // With a file list, membership is tested in a set; without one, targets stays empty and every
  // clone is reported on its first file.
  if (scope.files) targets.emplace(scope.files->begin(), scope.files->end());
  for (const JscpdClone& c : clones) {
    Side first{c.firstName, c.firstStart, c.firstEnd};
    Side second{c.secondName, c.secondStart, c.secondEnd};
    if (!targets || targets->contains(c.firstName)) {
      out.push_back(to_violation(config, first, second, c.lines));
    } else if (targets->contains(c.secondName)) {
      out.push_back(to_violation(config, second, first, c.lines));
    }
  }
  return out;
}

std::vector<std::string> jscpd_arguments(const config::ResolvedConfig& config, const config::JscpdSettings& settings,
                                         const std::filesystem::path& output_dir) {
  // The roots come first, then the flags: roots {src, lib} with minTokens 50 give "src lib
  // --min-tokens 50 --reporters json --output <dir> --silent".
  std::vector<std::string> args = config.roots;
  args.insert(args.end(), {"--min-tokens", std::to_string(settings.minTokens), "--reporters", "json", "--output",
                           output_dir.string(), "--silent"});
  return args;
}

// Reads and parses the report jscpd left in `output_dir`. A report that is missing or cannot be
// read is an io error, which the run reports as a note (jscpd writes none when no file reaches its
// minimum size); one that does not parse is a parse error, which it reports as a failure.
util::Result<std::vector<JscpdClone>> read_report(const std::filesystem::path& output_dir) {
  std::filesystem::path report = output_dir / "jscpd-report.json";
  if (!util::path_exists(report)) return std::unexpected(util::CoreError::io("jscpd produced no report"));
  auto text = util::read_file_text(report);
  if (!text) return std::unexpected(util::CoreError::io("jscpd read error: " + text.error().detail));
  // Invalid UTF-8 counts as an io error, so the run reports it as a note, not a failure.
  if (!util::is_valid_utf8(*text)) return std::unexpected(util::CoreError::io("jscpd read error: invalid UTF-8"));
  auto clones = parse_jscpd_report(*text);
  if (!clones) return std::unexpected(util::CoreError::parse("jscpd JSON parse error: " + clones.error().detail));
  return std::move(*clones);
}

}  // namespace

util::Result<std::vector<JscpdClone>> parse_jscpd_report(std::string_view text) {
  auto report = util::parse_json(text);
  if (!report) return std::unexpected(report.error());
  std::vector<JscpdClone> clones;
  const json* duplicates = util::find_member(*report, "duplicates");
  // A report without a duplicates array is still a success and yields no clones.
  if (duplicates == nullptr || !duplicates->is_array()) return clones;
  for (const json& element : *duplicates) {
    if (auto clone = read_clone(element)) clones.push_back(std::move(*clone));
  }
  return clones;
}

DetectResult detect(const CheckerInput& input) {
  if (!tools::find_local_tool(input.config.repoRoot, "jscpd")) return {false, "no local jscpd binary"};
  return {true, std::nullopt};
}

RunResult run(const CheckerInput& input, const CheckScope& scope) {
  const config::ResolvedConfig& config = input.config;
  RunResult result;
  auto jscpd = tools::find_local_tool(config.repoRoot, "jscpd");
  // Without a local binary the run returns neither violations nor problems.
  if (!jscpd) return result;
  // The directory goes away with this object, on every return below.
  auto output_dir = util::TempDir::create(input.env.tempDir, "tidewall-jscpd-");
  if (!output_dir) {
    result.problems.push_back(Problem::failure("jscpd temp dir failed: " + output_dir.error().detail));
    return result;
  }
  std::vector<std::string> argv = jscpd_arguments(config, input.settings.jscpd, output_dir->path());
  // The binary path goes in front as argv[0], ahead of the roots and flags.
  argv.insert(argv.begin(), jscpd->string());
  tools::ToolOutput output = tools::run_tool(tool_request(input, std::move(argv)));
  // A killed jscpd may have left a half-written report behind; it is not read.
  if (auto failure = run_failure("jscpd", output, input.settings)) {
    result.problems.push_back(std::move(*failure));
    return result;
  }
  auto clones = read_report(output_dir->path());
  if (!clones) {
    util::CoreError& error = clones.error();
    result.problems.push_back(error.kind == util::CoreError::Kind::parse ? Problem::failure(std::move(error.detail))
                                                                         : Problem::note(std::move(error.detail)));
    return result;
  }
  result.violations = scoped_violations(config, *clones, scope);
  return result;
}

util::Result<std::string> fixture_json(std::string_view input_text) {
  auto clones = parse_jscpd_report(input_text);
  if (!clones) return std::unexpected(clones.error());
  json array = json::array();
  for (const JscpdClone& c : *clones) {
    // Only the file names and line spans go into the fixture; the lines count is left out.
    array.push_back({{"firstFile", c.firstName},
                     {"firstStart", c.firstStart},
                     {"firstEnd", c.firstEnd},
                     {"secondFile", c.secondName},
                     {"secondStart", c.secondStart},
                     {"secondEnd", c.secondEnd}});
  }
  return util::to_compact(array);
}

}  // namespace tidewall::checkers::jscpd

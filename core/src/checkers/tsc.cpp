/*
 * Runs the TypeScript compiler once per configured tsconfig and maps its plain-text output to
 * violations and problems. run finds the binary, adds a note when it came from the search path,
 * and picks one incremental cache directory for all tsconfigs. check_one builds the arguments,
 * runs the compiler, and stops at a run failure before any parsing. The line patterns are compiled
 * once, on first use, and the same diagnostic parser also serves fixture_json.
 */
#include "checkers/tsc.hpp"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "checkers/cache_dir.hpp"
#include "checkers/source_line.hpp"
#include "regex/regex.hpp"
#include "tools/lookup.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::checkers::tsc {
namespace {

constexpr std::string_view kPathWarning = "tsc: using PATH binary (version not pinned — results may differ from CI)";
constexpr std::string_view kResolution = "Fix the type error — do not suppress.";

// The parser's own constant patterns. They are fixed text, so a failure to compile is a
// programming mistake that the parser tests catch; it reads as "no match" rather than
// taking the whole gate down.
struct FixedPattern {
  // Empty when the pattern did not compile; captures and search then report no match.
  std::optional<regex::Regex> compiled;
  explicit FixedPattern(std::string_view pattern) {
    if (auto re = regex::Regex::compile(pattern)) compiled = std::move(*re);
  }
  std::optional<std::vector<std::string_view>> captures(std::string_view subject) const {
    return compiled ? compiled->captures(subject) : std::nullopt;
  }
  bool search(std::string_view subject) const { return compiled && compiled->search(subject); }
};

const FixedPattern& diagnostic_line() {
  // Matches "src/a.ts(12,5): error TS2322: text" as file, line, column, code and message; the lazy
  // file group stops at the first "(digits,digits): error", and the column is captured but not
  // used.
  static const FixedPattern re(R"(^(.+?)\((\d+),(\d+)\): error (TS\d+): (.*)$)");
  return re;
}

const FixedPattern& continuation_line() {
  // Any line that starts with whitespace and then a non-space character; parse_tsc_diagnostics
  // treats it as a continuation.
  static const FixedPattern re(R"(^\s+\S)");
  return re;
}

const FixedPattern& global_error_line() {
  static const FixedPattern re(R"(^error (TS\d+): (.*)$)");
  return re;
}

// Word characters in the Unicode sense: a tsconfig in a directory named in any script keeps
// its letters in the build-info name.
const FixedPattern& build_info_separator() {
  static const FixedPattern re(R"([^\w.\-]+)");
  return re;
}

// Decimal digits that do not fit 32 bits (or are not ASCII) give line 1.
uint32_t parse_line_number(std::string_view digits) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 1;
  return value;
}

std::string forward_slashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// The cache directory text when build-info files are wanted and the cache is usable.
std::string incremental_cache_dir(const config::ResolvedConfig& config, const config::TscSettings& settings) {
  // An empty text makes tsc_arguments leave out --incremental; a cache directory that cannot be
  // made degrades the same way instead of failing the run.
  if (!settings.incremental) return {};
  auto cache = ensure_cache_dir(config.configDir);
  return cache ? cache->string() : std::string();
}

model::Violation to_violation(const config::ResolvedConfig& config, const TscDiagnostic& d) {
  model::Violation v;
  v.ruleId = "tsc-" + d.code;
  v.severity = "high";
  v.category = "types";
  v.file = d.file;
  // The snippet is read under config.repoRoot with the path as tsc printed it; a file that cannot
  // be read there leaves the snippet empty.
  v.snippet = source_line(config.repoRoot, d.file, d.line);
  v.message = truncate_message(util::trim(d.message));
  v.resolution = std::string(kResolution);
  v.engine = "checker:tsc";
  v.line = d.line;
  return v;
}

void check_one(const CheckerInput& input, const tools::ToolLocation& tsc, const std::string& tsconfig,
               const std::string& cache_dir, RunResult& result) {
  const config::ResolvedConfig& config = input.config;
  std::vector<std::string> argv = tsc_arguments(config.repoRoot, tsconfig, cache_dir);
  argv.insert(argv.begin(), tsc.program);
  tools::ToolOutput output = tools::run_tool(tool_request(input, std::move(argv)));
  // Output of a compiler that was killed is cut short; reading it would pass off a partial
  // check as a complete one.
  if (auto failure = run_failure(fmt::format("tsc({})", tsconfig), output, input.settings)) {
    result.problems.push_back(std::move(*failure));
    return;
  }
  for (const std::string& text : parse_tsc_global_errors(output.stdout_text)) {
    result.problems.push_back(Problem::failure(fmt::format("tsc({}) failed: {}", tsconfig, text)));
  }
  for (const TscDiagnostic& d : parse_tsc_diagnostics(output.stdout_text)) {
    result.violations.push_back(to_violation(config, d));
  }
}

}  // namespace

std::string build_info_name(std::string_view tsconfig) {
  std::string out;
  std::string_view rest = tsconfig;
  // Each pass finds the leftmost separator run in what is left, copies the text before it, writes
  // one "_" and skips the run, so "../tsconfig.json" gives ".._tsconfig.json". The offset comes
  // from pointer arithmetic, which relies on the captures being views into rest.
  while (auto groups = build_info_separator().captures(rest)) {
    std::string_view run = (*groups)[0];
    size_t at = static_cast<size_t>(run.data() - rest.data());
    out.append(rest.substr(0, at));
    out.push_back('_');
    rest.remove_prefix(at + run.size());
  }
  out.append(rest);
  return out;
}

std::vector<std::string> tsc_arguments(const std::string& repo_root, const std::string& tsconfig,
                                       const std::string& cache_dir) {
  // --pretty false gives the one-line "file(line,col): error TSxxxx: message" form the patterns
  // expect; --noEmit keeps the check from writing output files.
  std::vector<std::string> args = {"--noEmit", "--pretty", "false", "-p", util::join_path(repo_root, tsconfig)};
  if (!cache_dir.empty()) {
    // The tsconfig's stem in the file name keeps configurations sharing one cache directory from
    // overwriting each other's build info.
    args.insert(args.end(), {"--incremental", "--tsBuildInfoFile",
                             util::join_path(cache_dir, fmt::format("tsc-{}.tsbuildinfo", build_info_name(tsconfig)))});
  }
  return args;
}

std::vector<TscDiagnostic> parse_tsc_diagnostics(std::string_view output) {
  std::vector<TscDiagnostic> out;
  for (std::string_view line : util::split_lines(output)) {
    if (auto g = diagnostic_line().captures(line)) {
      out.push_back({forward_slashes((*g)[1]), parse_line_number((*g)[2]), std::string((*g)[4]), std::string((*g)[5])});
    } else if (!out.empty() && continuation_line().search(line)) {
      std::string& message = out.back().message;
      if (!message.empty()) message.push_back(' ');
      message.append(util::trim(line));
    }
  }
  return out;
}

std::vector<std::string> parse_tsc_global_errors(std::string_view output) {
  std::vector<std::string> out;
  for (std::string_view line : util::split_lines(output)) {
    if (auto g = global_error_line().captures(line)) out.push_back(fmt::format("{}: {}", (*g)[1], (*g)[2]));
  }
  return out;
}

DetectResult detect(const CheckerInput& input) {
  for (const std::string& tsconfig : input.settings.tsc.tsconfig) {
    // The first missing tsconfig ends detection with its name in the reason; an empty list goes
    // straight to the binary lookup.
    if (!util::path_exists(util::join_path(input.config.repoRoot, tsconfig))) return {false, "no " + tsconfig};
  }
  if (!tools::find_tool(input.config.repoRoot, "tsc", input.env)) return {false, "no tsc binary (local or PATH)"};
  return {true, std::nullopt};
}

RunResult run(const CheckerInput& input, const CheckScope& /*scope*/) {
  RunResult result;
  std::optional<tools::ToolLocation> tsc = tools::find_tool(input.config.repoRoot, "tsc", input.env);
  // The lookup is repeated here; with no compiler found now, the result stays empty rather than
  // carrying a problem.
  if (!tsc) return result;
  if (tsc->provenance == "path") result.problems.push_back(Problem::note(std::string(kPathWarning)));
  std::string cache_dir = incremental_cache_dir(input.config, input.settings.tsc);
  for (const std::string& tsconfig : input.settings.tsc.tsconfig) check_one(input, *tsc, tsconfig, cache_dir, result);
  return result;
}

util::Result<std::string> fixture_json(std::string_view input_text) {
  nlohmann::json array = nlohmann::json::array();
  for (const TscDiagnostic& d : parse_tsc_diagnostics(input_text)) {
    array.push_back({{"file", d.file}, {"line", d.line}, {"code", d.code}, {"message", d.message}});
  }
  return util::to_compact(array);
}

}  // namespace tidewall::checkers::tsc

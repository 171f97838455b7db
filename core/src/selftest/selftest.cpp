#include "selftest/selftest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "checkers/depcruise.hpp"
#include "checkers/jscpd.hpp"
#include "checkers/knip.hpp"
#include "checkers/tsc.hpp"
#include "checkers/type_coverage.hpp"
#include "config/checker_settings.hpp"
#include "config/load_config.hpp"
#include "gate/ast_stage.hpp"
#include "gate/rule_match.hpp"
#include "gate/shown_text.hpp"
#include "regex/pattern.hpp"
#include "regex/regex.hpp"
#include "rules/packs.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::selftest {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCanaryRule = "tidewall-canary";
constexpr std::string_view kCheckerOutputsDir = "rules/baseline/fixtures/checker-outputs";

struct ParserFixture {
  std::string_view name;
  std::string_view input;
  std::string_view expected;
  util::Result<std::string> (*parse)(std::string_view);
};

constexpr ParserFixture kParserFixtures[] = {
    {config::checker_name::tsc, "tsc.txt", "tsc.expected.json", checkers::tsc::fixture_json},
    {config::checker_name::knip, "knip.json", "knip.expected.json", checkers::knip::fixture_json},
    {config::checker_name::jscpd, "jscpd.json", "jscpd.expected.json", checkers::jscpd::fixture_json},
    {config::checker_name::depcruise, "depcruise.json", "depcruise.expected.json", checkers::depcruise::fixture_json},
    {config::checker_name::typeCoverage, "type-coverage.txt", "type-coverage.expected.json",
     checkers::type_coverage::fixture_json},
};

// Writes the lines and counts the failed checks.
class Report {
 public:
  explicit Report(util::Sink& err) : err_(err) {}
  // Canaries are built to hold what the rules catch, live keys included: every line is shown as
  // the gate shows outside text.
  void line(std::string_view text) { util::write_line(err_, gate::shown_text(text)); }
  void fail(std::string_view text) {
    line(text);
    ++failures_;
  }
  // A line of a check that fails once however many lines it prints; see count_failure.
  void fail_detail(std::string_view text) { line(text); }
  void count_failure() { ++failures_; }
  int failures() const { return failures_; }

 private:
  util::Sink& err_;
  int failures_ = 0;
};

void check_rule(const rules::CheckedRule& checked, Report& report) {
  const rules::Pattern& rule = checked.rule;
  if (!rule.canary) {
    report.line(fmt::format("WARN {}: no canary — cannot prove rule still fires", rule.id));
    return;
  }
  // The canary has to pass what the gate asks of a line: where the match begins and the rule's
  // validator, not only the pattern.
  std::optional<gate::LineRule> line = gate::line_rule(rule, checked.compiled);
  if (!line) {
    report.fail(fmt::format("FAIL {}: unknown where or validator", rule.id));
    return;
  }
  // A matcher that gives up counts as not matched, so a canary it cannot prove fails.
  if (gate::match_single_line(*line, *rule.canary) == regex::Match::hit) {
    report.line(fmt::format("OK {}", rule.id));
  } else {
    report.fail(fmt::format("FAIL {}: canary not matched: {}", rule.id, *rule.canary));
  }
  for (const std::string& negative : rule.negativeCanary) {
    if (gate::match_single_line(*line, negative) == regex::Match::hit) {
      report.fail(fmt::format("FAIL {}: negative canary matched: {}", rule.id, negative));
    } else {
      report.line(fmt::format("OK {} (negative)", rule.id));
    }
  }
}

// Reports missing directories and returns the fixture directories that exist.
std::vector<std::string> check_directories(const config::ResolvedConfig& config, Report& report) {
  for (const std::string& root : config.rootDirs) {
    if (!util::path_exists(root)) report.fail(fmt::format("FAIL config: root missing: {}", root));
  }
  std::vector<std::string> fixtures;
  for (const std::string& dir : config.fixturesDirs) {
    if (util::path_exists(dir)) {
      fixtures.push_back(dir);
    } else {
      report.fail(fmt::format("FAIL config: fixtures dir missing: {}", dir));
    }
  }
  return fixtures;
}

bool has_rule(const model::Violations& violations, std::string_view id) {
  return std::any_of(violations.begin(), violations.end(), [&](const model::Violation& v) { return v.ruleId == id; });
}

void check_ast_canary(const gate::AstStageResult& stage, Report& report) {
  if (!stage.ran) {
    report.line(
        fmt::format("WARN ast-grep unavailable — bucket-B self-test skipped: {}", util::join(stage.warnings, "; ")));
    return;
  }
  if (has_rule(stage.violations, kCanaryRule)) {
    report.line(fmt::format("OK ast-grep canary ({} fixture violations)", stage.violations.size()));
    return;
  }
  // The warnings explain why the canary stayed silent; together they are one failed check.
  for (const std::string& warning : stage.warnings) report.fail_detail(fmt::format("FAIL ast: {}", warning));
  report.fail_detail("FAIL ast-grep canary: tidewall-canary did not fire on fixtures");
  report.count_failure();
}

// Every AST rule directory but the built-in one in use (the repository's own or the
// installation's): its rules are proven by the canary and the fixtures, not one by one.
std::vector<std::string> project_rule_dirs(const config::ResolvedConfig& config) {
  std::vector<std::string> dirs;
  for (const std::string& dir : config.astRuleDirs) {
    if (dir != config.astRuleDirs.front() && util::path_exists(dir)) dirs.push_back(dir);
  }
  return dirs;
}

void check_project_rule_file(const fs::path& path, const config::ResolvedConfig& config,
                             const model::Violations& violations, const regex::Regex& id_line, Report& report) {
  const std::string name = util::to_lossy_utf8(path.filename().string());
  auto text = util::read_file_text(path);
  if (!text) {
    report.fail(fmt::format("FAIL ast {}: read: {}", name, text.error().detail));
    return;
  }
  auto groups = id_line.captures(*text);
  if (!groups) {
    report.fail(fmt::format("FAIL ast {}: no \"id:\" line", name));
    return;
  }
  const std::string id((*groups)[1]);
  if (config.astDisable.contains(id)) {
    report.line(fmt::format("SKIP ast {} (astDisable)", id));
  } else if (rules::all_ux_ast_ids().contains(id) && !config.uxAstSeverity.contains(id)) {
    // The AST stage drops findings of UX sub-modules the project left off, so such a rule in the
    // shared UX directory cannot fire here; it is not a failure of the project's setup.
    report.line(fmt::format("SKIP ast {} (ux sub-module not enabled)", id));
  } else if (has_rule(violations, id)) {
    report.line(fmt::format("OK ast {}", id));
  } else {
    report.fail(
        fmt::format("FAIL ast {}: did not fire on fixtures — add a "
                    "trigger to the project fixtures dir",
                    id));
  }
}

void check_project_rules(const config::ResolvedConfig& config, const gate::AstStageResult& stage, Report& report) {
  const std::vector<std::string> dirs = project_rule_dirs(config);
  if (dirs.empty()) return;
  if (!stage.ran) {
    report.line("WARN ast-grep unavailable — project ast rules not verified");
    return;
  }
  auto id_line = regex::Regex::compile(R"((?m)^id:\s*(\S+))");
  for (const std::string& dir : dirs) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // Entries in the order the directory yields them: the report follows the file system.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!util::ends_with(name, ".yml") && !util::ends_with(name, ".yaml")) continue;
      check_project_rule_file(it->path(), config, stage.violations, *id_line, report);
    }
    if (ec) report.fail(fmt::format("FAIL ast {}: read dir: {}", dir, ec.message()));
  }
}

// The expected file in the parsers' own compact form, so member order and spacing do not matter; a
// file that is not JSON is compared as it is (and then cannot be equal).
std::string normalised_expected(const std::string& text) {
  auto parsed = util::parse_json(text);
  return parsed ? util::to_compact(*parsed) : text;
}

void check_parser(const ParserFixture& fixture, const std::string& dir, Report& report) {
  const std::string input_path = util::join_path(dir, fixture.input);
  const std::string expected_path = util::join_path(dir, fixture.expected);
  if (!util::path_exists(input_path) || !util::path_exists(expected_path)) {
    report.fail(fmt::format("FAIL parser {}: fixture missing", fixture.name));
    return;
  }
  auto input = util::read_file(input_path);
  if (!input) {
    report.fail(fmt::format("FAIL parser {}: {}", fixture.name, input.error().detail));
    return;
  }
  auto expected = util::read_file(expected_path);
  if (!expected) {
    report.fail(fmt::format("FAIL parser {}: {}", fixture.name, expected.error().detail));
    return;
  }
  auto parsed = fixture.parse(*input);
  if (!parsed) {
    report.fail(fmt::format("FAIL parser {}: {}", fixture.name, parsed.error().detail));
  } else if (*parsed != normalised_expected(*expected)) {
    report.fail(fmt::format("FAIL parser {}: parsed output != expected", fixture.name));
  } else {
    report.line(fmt::format("OK parser {}", fixture.name));
  }
}

}  // namespace

int run_self_test(const config::ResolvedConfig& config, const model::Environment& env, util::Sink& err) {
  Report report(err);
  for (const rules::CheckedRule& rule : config.rules) check_rule(rule, report);
  std::vector<std::string> fixture_dirs = check_directories(config, report);
  gate::AstStageResult stage = gate::run_ast_rules(
      config, env, gate::AstTargets{.onDisk = fixture_dirs, .inMemory = {}}, gate::AstOptions{.allFiles = true});
  check_ast_canary(stage, report);
  check_project_rules(config, stage, report);
  // The recorded tool outputs: the repository's own copy, else the installation's.
  const std::string outputs_dir = config::builtin_dir(config.repoRoot, env.engineRoot, kCheckerOutputsDir);
  for (const ParserFixture& fixture : kParserFixtures) check_parser(fixture, outputs_dir, report);
  return report.failures() > 0 ? 1 : 0;
}

}  // namespace tidewall::selftest

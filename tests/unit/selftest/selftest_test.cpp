/*
 * Runs run_self_test against a temporary repository and checks the report that it writes to its
 * error stream, one line at a time. That repository holds a copy of the shipped baseline rules and
 * fixtures. Project builds that repository and a matching configuration, and each test edits the
 * configuration or the fixture files before the run. Two fixtures pick how ast-grep is found.
 * SelfTestWithoutAstGrep points the search path at an empty folder and adds no local copy, so the
 * AST stage is unavailable. SelfTestWithAstGrep links the pinned binary into node_modules/.bin. In
 * every report checked here the five parser rows come last, so tests often slice them off the end.
 */
#include "selftest/selftest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "rules/packs.hpp"
#include "rules/rule_list.hpp"
#include "support/pinned_tools.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "util/streams.hpp"
#include "util/text.hpp"

namespace tidewall::selftest {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Lines = std::vector<std::string>;

// Built from a compile-time directory; Project links node_modules/.bin/ast-grep to this path when
// a local copy is wanted.
const std::string kAstGrep = std::string(TIDEWALL_NODE_BIN) + "/ast-grep";

// Exit status of the self-test together with its error output, split into lines; standard output
// is not captured.
struct Outcome {
  int status;
  Lines lines;
};

// Each view is copied into an owned string, so the lines stay valid after the sink that held the
// text is gone.
Lines split(const std::string& text) {
  Lines lines;
  for (std::string_view line : util::split_lines(text)) lines.emplace_back(line);
  return lines;
}

// The test process's own search path; no installation to fall back on.
const model::Environment kProcessEnv{
    .home = "/", .engineRoot = "", .searchPath = {}, .model = {}, .seamprobeBin = {}, .noColor = false};

// The report is collected in a StringSink rather than the real stream, so a test can compare it
// line by line.
Outcome run(const config::ResolvedConfig& config, const model::Environment& env = kProcessEnv) {
  util::StringSink err;
  int status = run_self_test(config, env, err);
  return {status, split(err.text())};
}

// A repository root holding a copy of the shipped rule directory and fixtures, with a source root,
// and a configuration that points at them.
class Project {
 public:
  // local puts a symlink to the pinned ast-grep under the repository root; missing leaves no local
  // copy at all.
  enum class AstGrep { local, missing };

  // The rules folder is created first because the recursive copy creates only the final baseline
  // directory, not its parents.
  explicit Project(AstGrep ast_grep) {
    fs::create_directories(dir_.path() / "rules");
    fs::copy(fs::path(TIDEWALL_SOURCE_DIR) / "rules/baseline", dir_.path() / "rules/baseline",
             fs::copy_options::recursive);
    fs::create_directories(dir_.path() / "src");
    if (ast_grep == AstGrep::local) {
      fs::create_directories(dir_.path() / "node_modules/.bin");
      fs::create_symlink(kAstGrep, dir_.path() / "node_modules/.bin/ast-grep");
    }
    // Every configured path points inside the temporary copy, so tests may change fixtures without
    // touching the source tree.
    config.repoRoot = root();
    config.roots = {"src"};
    config.rootDirs = {root() + "/src"};
    config.fixturesDirs = {root() + "/rules/baseline/fixtures"};
    config.astRuleDirs = {root() + "/rules/baseline/ast"};
  }

  std::string root() const { return dir_.str(); }
  std::string outputs(std::string_view name) const {
    return root() + "/rules/baseline/fixtures/checker-outputs/" + std::string(name);
  }
  const TempDir& dir() const { return dir_; }

  // Public so that each test can add rules, directories or disabled ids before calling run.
  config::ResolvedConfig config;

 private:
  TempDir dir_;
};

// The parser rows of a clean run, in report order; reports in these tests end with these five
// rows.
const Lines kParsersOk = {"OK parser tsc", "OK parser knip", "OK parser jscpd", "OK parser depcruise",
                          "OK parser type-coverage"};

Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A rule as the configuration holds it: checked, with its pattern compiled.
rules::CheckedRule rule(std::string id, std::string pattern, std::optional<std::string> canary,
                        std::vector<std::string> negatives = {}) {
  // Severity and resolution are fixed because no test here checks them. A rule that fails
  // validation is recorded as a test failure together with its error text.
  rules::Pattern p;
  p.id = std::move(id);
  p.severity = "high";
  p.pattern = std::move(pattern);
  p.resolution = "fix it";
  p.canary = std::move(canary);
  p.negativeCanary = std::move(negatives);
  auto checked = rules::validate_rule(std::move(p));
  EXPECT_TRUE(checked) << checked.error();
  return std::move(*checked);
}

// Without a local copy, a search path that holds no ast-grep makes the AST stage unavailable.
class SelfTestWithoutAstGrep : public ::testing::Test {
 protected:
  // Declared before no_ast_grep_ because members are built in declaration order and the lambda
  // below reads this folder's path.
  TempDir empty_bin_;
  const model::Environment no_ast_grep_ = [this] {
    model::Environment env = kProcessEnv;
    env.searchPath = empty_bin_.str();
    return env;
  }();
};

// Only this prefix is compared, because the reason after the colon is not fixed; tests check it
// and then replace the whole row with a placeholder.
constexpr std::string_view kAstUnavailable = "WARN ast-grep unavailable — bucket-B self-test skipped: ";

// Five rules cover each regex outcome. no-canary gives one WARN row and no row for its negative.
// stale-canary fails its canary but still reports its negative. leaky-negative passes its canary,
// fails on "company", which contains "any", and passes on "none". gives-up ends as a plain
// non-match. fine passes both checks. Nine rule rows, plus two config rows, one AST row and five
// parser rows, make seventeen lines. The status is 1 because FAIL rows are present.
TEST_F(SelfTestWithoutAstGrep, EveryRegexOutcomeAndMissingDirectories) {
  Project project(Project::AstGrep::missing);
  project.config.rootDirs.push_back(project.root() + "/lib");
  project.config.fixturesDirs.push_back(project.root() + "/project-fixtures");
  project.config.rules = {
      rule("no-canary", "x", std::nullopt, {"x"}),
      rule("stale-canary", "foo", "bar", {"baz"}),
      rule("leaky-negative", "any", "x as any", {"company", "none"}),
      rule("gives-up", "(?=(a+)+$)", std::string(40, 'a') + "!"),
      rule("fine", R"(\d{2}px)", "w: 24px", {"w: 8px"}),
  };

  Outcome got = run(project.config, no_ast_grep_);
  EXPECT_EQ(got.status, 1);
  // The size is checked first so that index 11 exists, and a failure prints the whole report.
  ASSERT_EQ(got.lines.size(), 17u) << util::join(got.lines, "\n");
  EXPECT_TRUE(got.lines[11].starts_with(kAstUnavailable)) << got.lines[11];
  got.lines[11] = "(ast-grep unavailable)";
  const Lines want = concat({{
                                 "WARN no-canary: no canary — cannot prove rule still fires",
                                 "FAIL stale-canary: canary not matched: bar",
                                 "OK stale-canary (negative)",
                                 "OK leaky-negative",
                                 "FAIL leaky-negative: negative canary matched: company",
                                 "OK leaky-negative (negative)",
                                 "FAIL gives-up: canary not matched: " + std::string(40, 'a') + "!",
                                 "OK fine",
                                 "OK fine (negative)",
                                 "FAIL config: root missing: " + project.root() + "/lib",
                                 "FAIL config: fixtures dir missing: " + project.root() + "/project-fixtures",
                                 "(ast-grep unavailable)",
                             },
                             kParsersOk});
  EXPECT_EQ(got.lines, want);
}

// Adds one existing project AST folder and one that does not exist. The expected rows show a
// single WARN for unverified project AST rules and no row for the missing folder. Since only WARN
// rows appear, the status is 0. The count is five rule rows, the AST row, the project warning and
// five parser rows, which makes twelve.
TEST_F(SelfTestWithoutAstGrep, WarningsAloneDoNotFail) {
  Project project(Project::AstGrep::missing);
  fs::create_directories(project.root() + "/project-ast");
  project.config.astRuleDirs.push_back(project.root() + "/project-ast");
  project.config.astRuleDirs.push_back(project.root() + "/not-there");
  // Selecting no-stubs yields the rule reported as no-stubs-placeholder, which has four negative
  // canaries and so four "(negative)" rows.
  auto resolved = rules::resolve_rules(rules::RuleSelection{{"no-stubs"}, {}, {}, {}});
  ASSERT_TRUE(resolved) << resolved.error();
  project.config.rules = resolved->rules;

  Outcome got = run(project.config, no_ast_grep_);
  EXPECT_EQ(got.status, 0);
  ASSERT_EQ(got.lines.size(), 12u) << util::join(got.lines, "\n");
  EXPECT_TRUE(got.lines[5].starts_with(kAstUnavailable)) << got.lines[5];
  got.lines[5] = "(ast-grep unavailable)";
  const Lines want = concat({{
                                 "OK no-stubs-placeholder",
                                 "OK no-stubs-placeholder (negative)",
                                 "OK no-stubs-placeholder (negative)",
                                 "OK no-stubs-placeholder (negative)",
                                 "OK no-stubs-placeholder (negative)",
                                 "(ast-grep unavailable)",
                                 "WARN ast-grep unavailable — project ast rules not verified",
                             },
                             kParsersOk});
  EXPECT_EQ(got.lines, want);
}

// An ASSERT inside a void helper returns only from the helper, so the calling test carries on
// after a failed write.
void write_text(const std::string& path, std::string_view text) {
  auto ok = util::write_file_atomic(path, text);
  ASSERT_TRUE(ok) << ok.error().text();
}

// An unreadable file gives an empty string rather than an error.
std::string read_text(const std::string& path) {
  auto text = util::read_file(path);
  return text ? *text : std::string();
}

// Each parser row fails or passes on its own.
TEST_F(SelfTestWithoutAstGrep, ParserFixtureRows) {
  Project project(Project::AstGrep::missing);

  // tsc: members in another order and other spacing still compare equal.
  auto tsc = nlohmann::ordered_json::parse(read_text(project.outputs("tsc.expected.json")));
  // ordered_json keeps members in insertion order, so the reversed key order really reaches the
  // file instead of being sorted back.
  nlohmann::ordered_json reordered = nlohmann::ordered_json::array();
  for (const auto& item : tsc) {
    nlohmann::ordered_json flipped = nlohmann::ordered_json::object();
    std::vector<std::string> keys;
    for (const auto& [key, value] : item.items()) keys.push_back(key);
    std::reverse(keys.begin(), keys.end());
    for (const std::string& key : keys) flipped[key] = item[key];
    reordered.push_back(flipped);
  }
  // An indent of seven changes the whitespace as well; the tsc row must still be OK, so comparison
  // ignores member order and spacing.
  write_text(project.outputs("tsc.expected.json"), reordered.dump(7));
  // knip: half of the pair is gone.
  fs::remove(project.outputs("knip.expected.json"));
  // jscpd: the recorded tool output is broken.
  write_text(project.outputs("jscpd.json"), "{\"duplicates\": [");
  // depcruise: an array in another order is a different result.
  auto depcruise = nlohmann::json::parse(read_text(project.outputs("depcruise.expected.json")));
  // Reversing the array must give a mismatch, so array order counts in the comparison.
  std::reverse(depcruise.begin(), depcruise.end());
  write_text(project.outputs("depcruise.expected.json"), depcruise.dump());
  // type-coverage: the expected file cannot be read.
  fs::remove(project.outputs("type-coverage.expected.json"));
  // A directory in place of the file makes the read itself fail, and the row carries the system
  // error text.
  fs::create_directory(project.outputs("type-coverage.expected.json"));

  Outcome got = run(project.config, no_ast_grep_);
  EXPECT_EQ(got.status, 1);
  ASSERT_GE(got.lines.size(), 5u);
  // Taken from the end because the number of rows before them depends on the rules and AST stage.
  const Lines parsers(got.lines.end() - 5, got.lines.end());
  EXPECT_EQ(parsers[0], "OK parser tsc");
  EXPECT_EQ(parsers[1], "FAIL parser knip: fixture missing");
  EXPECT_TRUE(parsers[2].starts_with("FAIL parser jscpd: ")) << parsers[2];
  // Broken recorded output must be reported as a read or parse failure, not as the generic
  // mismatch.
  EXPECT_NE(parsers[2], "FAIL parser jscpd: parsed output != expected");
  EXPECT_EQ(parsers[3], "FAIL parser depcruise: parsed output != expected");
  EXPECT_TRUE(parsers[4].starts_with("FAIL parser type-coverage: ")) << parsers[4];
  EXPECT_NE(parsers[4].find("Is a directory"), std::string::npos) << parsers[4];
}

// An expected file that is not JSON is reported as a mismatch, not as a parse error like a broken
// recorded output.
TEST_F(SelfTestWithoutAstGrep, ExpectedFileThatIsNotJsonNeverMatches) {
  Project project(Project::AstGrep::missing);
  write_text(project.outputs("knip.expected.json"), "not json");
  Outcome got = run(project.config, no_ast_grep_);
  EXPECT_EQ(got.status, 1);
  EXPECT_NE(std::find(got.lines.begin(), got.lines.end(), "FAIL parser knip: parsed output != expected"),
            got.lines.end());
}

class SelfTestWithAstGrep : public ::testing::Test {
 protected:
  // These tests run the real ast-grep through the local symlink, so the pinned-tools requirement
  // for it is checked before each one.
  void SetUp() override { TIDEWALL_REQUIRE_PINNED_TOOLS("ast-grep"); }
};

// Eleven lines: five no-stubs rows, the canary row and five parser rows. The canary row includes a
// count of fixture violations that is not pinned, so only its start and end are checked.
TEST_F(SelfTestWithAstGrep, ShippedFixturesPass) {
  Project project(Project::AstGrep::local);
  auto resolved = rules::resolve_rules(rules::RuleSelection{{"no-stubs"}, {}, {}, {}});
  ASSERT_TRUE(resolved) << resolved.error();
  project.config.rules = resolved->rules;

  Outcome got = run(project.config);
  EXPECT_EQ(got.status, 0) << util::join(got.lines, "\n");
  ASSERT_EQ(got.lines.size(), 11u) << util::join(got.lines, "\n");
  EXPECT_TRUE(got.lines[5].starts_with("OK ast-grep canary (")) << got.lines[5];
  EXPECT_TRUE(got.lines[5].ends_with(" fixture violations)")) << got.lines[5];
  EXPECT_EQ(Lines(got.lines.begin() + 6, got.lines.end()), kParsersOk);
}

// The shipped fixtures are replaced by an empty folder, so the canary cannot fire. Apart from the
// canary row and the parser rows, every row must be a "FAIL ast: " row.
TEST_F(SelfTestWithAstGrep, CanaryMissingFromTheFixtures) {
  Project project(Project::AstGrep::local);
  fs::create_directories(project.root() + "/empty-fixtures");
  project.config.fixturesDirs = {project.root() + "/empty-fixtures"};

  Outcome got = run(project.config);
  EXPECT_EQ(got.status, 1);
  const Lines parsers(got.lines.end() - 5, got.lines.end());
  EXPECT_EQ(parsers, kParsersOk);
  ASSERT_GE(got.lines.size(), 6u);
  // The canary row sits directly before the five parser rows.
  EXPECT_EQ(got.lines[got.lines.size() - 6], "FAIL ast-grep canary: tidewall-canary did not fire on fixtures");
  // Written as i + 6 < size so the unsigned subtraction cannot wrap when the report is short.
  for (size_t i = 0; i + 6 < got.lines.size(); ++i) EXPECT_TRUE(got.lines[i].starts_with("FAIL ast: ")) << got.lines[i];
}

TEST_F(SelfTestWithAstGrep, ProjectAstRules) {
  Project project(Project::AstGrep::local);
  const TempDir& dir = project.dir();
  dir.write("project-ast/fires.yml", R"(id: project-marker
language: TypeScript
severity: error
message: marker
rule:
  pattern: projectMarker()
)");
  dir.write("project-ast/disabled.yaml", R"(id: project-disabled
language: TypeScript
severity: error
message: disabled
rule:
  pattern: projectMarker()
)");
  dir.write("project-ast/silent.yml", R"(id: project-silent
language: TypeScript
severity: error
message: silent
rule:
  pattern: neverCalledAnywhere()
)");
  // A rule of a UX sub-module the project left off: its findings are dropped by the AST stage.
  dir.write("project-ast/ux-off.yml", R"(id: ux-media-no-dimensions
language: TypeScript
severity: error
message: ux
rule:
  pattern: projectMarker()
)");
  // Valid for ast-grep, but no line begins with "id:".
  dir.write("project-ast/flow.yml",
            "{id: flow-style, language: TypeScript, severity: error, message: "
            "m, rule: {pattern: flowMarker()}}\n");
  // Extensions are matched case-sensitively: this file is not checked.
  dir.write("project-ast/upper.YML", R"(id: upper-case-extension
language: TypeScript
severity: error
message: upper
rule:
  pattern: neverCalledEither()
)");
  dir.write("project-fixtures/marker.ts", "projectMarker();\n");
  project.config.astRuleDirs.push_back(project.root() + "/project-ast");
  project.config.fixturesDirs.push_back(project.root() + "/project-fixtures");
  // Disabling is by rule id, not by file name.
  project.config.astDisable = {"project-disabled"};

  Outcome got = run(project.config);
  EXPECT_EQ(got.status, 1);
  ASSERT_EQ(got.lines.size(), 11u) << util::join(got.lines, "\n");
  EXPECT_TRUE(got.lines[0].starts_with("OK ast-grep canary (")) << got.lines[0];
  // The directory decides the order of its entries.
  Lines project_lines(got.lines.begin() + 1, got.lines.begin() + 6);
  // Sorted because the report follows the directory's own listing order, which is not fixed.
  std::sort(project_lines.begin(), project_lines.end());
  const Lines want = {
      "FAIL ast flow.yml: no \"id:\" line",
      "FAIL ast project-silent: did not fire on fixtures — add a trigger to "
      "the project fixtures dir",
      "OK ast project-marker",
      "SKIP ast project-disabled (astDisable)",
      "SKIP ast ux-media-no-dimensions (ux sub-module not enabled)",
  };
  EXPECT_EQ(project_lines, want);
  EXPECT_EQ(Lines(got.lines.begin() + 6, got.lines.end()), kParsersOk);
}

}  // namespace
}  // namespace tidewall::selftest

#include "gate/sarif_output.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tidewall::gate {
namespace {

TEST(SarifOutput, LevelsAndUris) {
  EXPECT_EQ(sarif_level("critical"), "error");
  EXPECT_EQ(sarif_level("high"), "error");
  EXPECT_EQ(sarif_level("medium"), "warning");
  EXPECT_EQ(sarif_level("low"), "note");
  EXPECT_EQ(sarif_level("Critical"), "warning") << "severities compare exactly, as the gate compares them";

  EXPECT_EQ(path_uri("src/a-b_c.~.ts"), "src/a-b_c.~.ts");
  EXPECT_EQ(path_uri("src/my file#1?.ts"), "src/my%20file%231%3F.ts");
  EXPECT_EQ(path_uri("src/100%.ts"), "src/100%25.ts");
  EXPECT_EQ(path_uri("src/é.ts"), "src/%C3%A9.ts");
}

TEST(SarifOutput, RulesAreListedOnceAndResultsPointAtThem) {
  config::ResolvedConfig config;
  config.repoRoot = "/repo";
  rules::Pattern rule;
  rule.id = "as-any-cast";
  rule.title = "Cast to any";
  rule.description = "Erases the type.";
  rule.resolution = "Use a precise type.";
  rule.severity = "high";
  rule.pattern = "as any";
  config.rules.push_back(rules::CheckedRule{rule, *regex::compile_pattern(rule.pattern, std::nullopt)});

  auto finding = [](std::string rule_id, std::string engine, uint32_t line, bool baselined) {
    model::Violation v;
    v.ruleId = std::move(rule_id);
    v.severity = "high";
    v.file = "src/a.ts";
    v.message = "m";
    v.resolution = "Fix the type error.";
    v.engine = std::move(engine);
    v.line = line;
    return ScanFinding{v, "0123456789abcdef", baselined};
  };
  ScanResult scan;
  scan.findings = {finding("tsc-TS2322", "checker:tsc", 3, false), finding("as-any-cast", "regex", 1, true),
                   finding("tsc-TS2322", "checker:tsc", 9, false)};
  nlohmann::json log = nlohmann::json::parse(scan_sarif(scan, ScanHeader{"1.2.3", "c.toml"}, config));
  const nlohmann::json& run = log["runs"][0];
  const nlohmann::json& rules = run["tool"]["driver"]["rules"];
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]["id"], "tsc-TS2322");
  EXPECT_EQ(rules[0]["help"]["text"], "Fix the type error.") << "a checker's rule takes its finding's resolution";
  EXPECT_EQ(rules[1]["shortDescription"]["text"], "Cast to any");
  EXPECT_EQ(rules[1]["fullDescription"]["text"], "Erases the type.");
  EXPECT_EQ(rules[1]["help"]["text"], "Use a precise type.");
  std::vector<size_t> indices;
  for (const nlohmann::json& result : run["results"]) indices.push_back(result["ruleIndex"]);
  EXPECT_EQ(indices, (std::vector<size_t>{0, 1, 0}));
  EXPECT_EQ(run["results"][1]["baselineState"], "unchanged");
  EXPECT_FALSE(run["results"][0].contains("suppressions"));
  EXPECT_EQ(run["originalUriBaseIds"]["%SRCROOT%"]["uri"], "file:///repo/");
}

}  // namespace
}  // namespace tidewall::gate

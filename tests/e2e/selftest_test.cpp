// `--self-test` on this repository's own configuration, and on a copy whose parser fixtures broke.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/e2e_support.hpp"
#include "util/text.hpp"

namespace tidewall::testing {
namespace {

// Copies each line that util::split_lines yields into an owned string, so the views do not outlive
// `text` and the lines can be compared with std::string literals and searched with std::find.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string_view line : util::split_lines(text)) lines.emplace_back(line);
  return lines;
}

// Runs the binary with `--self-test` and the given config from `cwd`, under a throwaway home;
// TIDEWALL_NODE_BIN comes first on the search path, so tools found there win over system ones of
// the same name.
BinaryRun self_test(const std::filesystem::path& cwd, const std::string& config, const TempDir& home) {
  BinaryEnv env;
  env.home = home.path();
  env.cwd = cwd;
  // ast-grep comes from the pinned test toolchain on the search path.
  env.path = std::string(TIDEWALL_NODE_BIN) + ":/usr/local/bin:/usr/bin:/bin";
  return run_tidewall({"--self-test", "--config", config}, env);
}

// On the repository's own configuration, self-test prints only to stderr, and every line must
// begin OK or WARN; a WARN line still leaves the exit status at 0.
TEST(SelfTest, ThisRepositoryProvesEveryRuleAndParser) {
  TempDir home;
  BinaryRun run = self_test(TIDEWALL_SOURCE_DIR, std::string(TIDEWALL_SOURCE_DIR) + "/.tidewall/config.toml", home);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = lines_of(run.err);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("OK ") || line.starts_with("WARN ")) << line;
  }
  // These check that particular lines are present, in any order: one rule's positive fixture, each
  // of the five named parsers, and the ast-grep canary, whose line carries a parenthesised detail,
  // so only its prefix is matched.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "OK no-stubs-placeholder"), lines.end());
  for (const char* parser : {"tsc", "knip", "jscpd", "depcruise", "type-coverage"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("OK parser ") + parser), lines.end()) << parser;
  }
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.starts_with("OK ast-grep canary ("); }),
            lines.end());
}

// The repo uses only the no-stubs baseline with a copy of the real rules tree, and two parser
// fixtures are then broken in different ways: tsc's expected output becomes an empty array and
// knip's fixture is deleted.
TEST(SelfTest, BrokenAndMissingParserFixturesFail) {
  GateRepo g;
  g.write_config("baseline = [\"no-stubs\"]\n");
  g.repo.write("src/.keep", "");
  std::filesystem::copy(std::filesystem::path(TIDEWALL_SOURCE_DIR) / "rules", g.repo.path() / "rules",
                        std::filesystem::copy_options::recursive);
  const std::string outputs = "rules/baseline/fixtures/checker-outputs/";
  g.repo.write(outputs + "tsc.expected.json", "[]\n");
  std::filesystem::remove(g.repo.path() / (outputs + "knip.json"));

  // Any FAIL makes the run exit 1; parser lines are picked out by substring, and the exact vector
  // also fixes their order, so each broken fixture gets its own reason while the other three still
  // pass.
  BinaryRun run = self_test(g.repo.path(), g.config(), g.home);
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> lines = lines_of(run.err);
  std::vector<std::string> parser_lines;
  for (const std::string& line : lines) {
    if (line.find("parser ") != std::string::npos) parser_lines.push_back(line);
  }
  EXPECT_EQ(parser_lines, (std::vector<std::string>{
                              "FAIL parser tsc: parsed output != expected",
                              "FAIL parser knip: fixture missing",
                              "OK parser jscpd",
                              "OK parser depcruise",
                              "OK parser type-coverage",
                          }));
  // The size is asserted before indexing; the no-stubs fixtures still print OK as the first two
  // lines, so broken parser fixtures do not stop the rule checks, and the negative line is matched
  // by prefix.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "OK no-stubs-placeholder");
  EXPECT_TRUE(lines[1].starts_with("OK no-stubs-placeholder (negative)")) << lines[1];
}

}  // namespace
}  // namespace tidewall::testing

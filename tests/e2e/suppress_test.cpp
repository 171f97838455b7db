// `suppress` through the binary: a person records a false positive by file, line and rule, and
// the next commit passes; a line without that finding is refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/e2e_support.hpp"

namespace tidewall::testing {
namespace {

// One finding goes from a blocked commit to a passing one: two refused suppress calls leave the
// file untouched, a valid call appends after the existing entry, a repeat writes nothing, and the
// staged file lets the commit through.
TEST(Suppress, WritesAnEntryThatLetsTheNextCommitPass) {
  GateRepo g(GateRepo::AstGrep::absent);
  g.write_config("baseline = [\"as-any\"]\n");
  // An unrelated entry already sits in the file; its exact bytes are checked later, showing that a
  // refused call writes nothing and that a valid one keeps this entry first and unchanged.
  const std::string others =
      "{\n  \"entries\": [\n    {\"id\": \"x\", \"file\": \"y.ts\", \"lineHash\": \"0\"}\n  ],\n"
      "  \"version\": 1\n}\n";
  g.repo.write(".tidewall/suppressions.json", others);
  ASSERT_EQ(g.run({"install-hooks", "--config", g.config()}).status, 0);
  g.repo.write_and_stage("src/a.ts", "export const a = 1;\nexport const b = (window as any).vendor;\n");
  const BinaryEnv git_env{g.home.path(), g.repo.path(), "/usr/bin:/bin", {{"TIDEWALL_BIN", TIDEWALL_BIN}}};
  ASSERT_EQ(run_program("git", {"commit", "-q", "-m", "x"}, git_env).status, 1);

  BinaryRun wrong_line = g.run({"suppress", "src/a.ts:1", "--rule", "as-any-cast", "--reason", "vendor type"});
  EXPECT_EQ(wrong_line.status, 1);
  EXPECT_EQ(wrong_line.err,
            "tidewall: suppress: no `as-any-cast` finding on src/a.ts:1 — nothing on that line is found by any "
            "rule; nothing written\n");
  BinaryRun wrong_rule = g.run({"suppress", "src/a.ts:2", "--rule", "eval-call", "--reason", "vendor type"});
  EXPECT_EQ(wrong_rule.status, 1);
  EXPECT_EQ(wrong_rule.err,
            "tidewall: suppress: no `eval-call` finding on src/a.ts:2 (found there: as-any-cast); nothing written\n");
  EXPECT_EQ(g.repo.read(".tidewall/suppressions.json"), others);

  // The output echoes the new entry, but only its start is checked, because the lineHash value
  // follows and is not fixed here.
  BinaryRun run = g.run({"suppress", "src/a.ts:2", "--rule", "as-any-cast", "--reason", "vendor type"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string path = g.repo.str() + "/.tidewall/suppressions.json";
  EXPECT_TRUE(run.out.starts_with("tidewall: suppressed as-any-cast on src/a.ts:2 — entry added to " + path +
                                  ":\n{\n  \"id\": \"as-any-cast\",\n  \"file\": \"src/a.ts\",\n  \"lineHash\": \""))
      << run.out;
  std::string written = g.repo.read(".tidewall/suppressions.json");
  // The new entry is appended: the earlier one keeps its one-line form, now followed by a comma,
  // and parsing the file gives two entries with the reason on the second.
  EXPECT_TRUE(
      written.starts_with("{\n  \"entries\": [\n    {\"id\": \"x\", \"file\": \"y.ts\", \"lineHash\": \"0\"},\n"))
      << written;
  nlohmann::json doc = nlohmann::json::parse(written);
  ASSERT_EQ(doc["entries"].size(), 2u);
  EXPECT_EQ(doc["entries"][1]["reason"], "vendor type");

  // An identical second request only reports that the entry exists and leaves the file byte for
  // byte as before.
  BinaryRun again = g.run({"suppress", "src/a.ts:2", "--rule", "as-any-cast", "--reason", "vendor type"});
  EXPECT_EQ(again.out, "tidewall: as-any-cast on src/a.ts:2 is already suppressed in " + path + "\n");
  EXPECT_EQ(g.repo.read(".tidewall/suppressions.json"), written);

  // With the suppressions file staged, the same commit that failed before now passes the hook.
  g.repo.stage(".tidewall/suppressions.json");
  BinaryRun commit = run_program("git", {"commit", "-q", "-m", "x"}, git_env);
  EXPECT_EQ(commit.status, 0) << commit.err;
}

TEST(Suppress, UsageErrors) {
  GateRepo g(GateRepo::AstGrep::absent);
  g.write_config("baseline = [\"as-any\"]\n");
  const std::string usage =
      "tidewall: usage: tidewall suppress <file>:<line> --rule <id> --reason \"<text>\" [--config <path>]\n";
  const std::vector<std::vector<std::string>> cases = {
      {"suppress", "src/a.ts", "--rule", "r", "--reason", "x"},
      {"suppress", "src/a.ts:0", "--rule", "r", "--reason", "x"},
      {"suppress", "src/a.ts:2x", "--rule", "r", "--reason", "x"},
      {"suppress", "src/a.ts:2", "--reason", "x"},
      {"suppress", "src/a.ts:2", "--rule", "r", "--reason", "  "},
  };
  for (const auto& args : cases) {
    // The last two cases share "src/a.ts:2" here, so a failure in either shows the same trace.
    SCOPED_TRACE(args[1]);
    BinaryRun run = g.run(args);
    EXPECT_EQ(run.err, usage);
    EXPECT_EQ(run.status, 2);
  }
}

}  // namespace
}  // namespace tidewall::testing

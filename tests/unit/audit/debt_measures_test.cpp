// Ratchet progress, exemptions, checker health and gate effectiveness.
#include "audit/debt_measures.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_repo.hpp"
#include "util/sha.hpp"

namespace tidewall::audit {
namespace {

// Every snapshot gets the same hash "h", since only its time and entry count matter to these
// measures.
BaselineSnapshot version(std::string committed, size_t entries) { return {"h", std::move(committed), entries}; }

TEST(BurnDownLine, RateAndEta) {
  struct Case {
    std::string_view name;
    std::vector<BaselineSnapshot> history;
    std::string_view line;
  };
  // The rate is the drop in entries from oldest to newest divided by the days between them: 40 to
  // 20 over 10 days gives 2.00. The ETA is the newest count divided by the rate: 20 / 2 = 10 days,
  // and 30 to 5 in one day gives 5 / 25 = 0.2, shown as ~0. A count that grew, a zero count at the
  // end, or no change gives ETA n/a. A time span of zero, or a negative one such as an unreadable
  // newest time dated 1970, gives a rate of 0.00. Versions in the middle are ignored.
  const Case cases[] = {
      {"forty to twenty in ten days",
       {version("2025-03-01T00:00:00+00:00", 40), version("2025-03-11T00:00:00+00:00", 20)},
       "burn-down: 2.00 entries/day  ETA ~10 days"},
      {"only the oldest and newest count",
       {version("2025-03-01T00:00:00Z", 40), version("2025-03-05T00:00:00Z", 90), version("2025-03-11T00:00:00Z", 20)},
       "burn-down: 2.00 entries/day  ETA ~10 days"},
      {"the baseline grew",
       {version("2025-03-01T00:00:00Z", 10), version("2025-03-21T00:00:00Z", 20)},
       "burn-down: -0.50 entries/day  ETA n/a"},
      {"committed at the same time",
       {version("2025-03-01T00:00:00Z", 40), version("2025-03-01T00:00:00Z", 20)},
       "burn-down: 0.00 entries/day  ETA n/a"},
      {"the newest version is empty",
       {version("2025-03-01T00:00:00Z", 40), version("2025-03-11T00:00:00Z", 0)},
       "burn-down: 4.00 entries/day  ETA n/a"},
      {"no change",
       {version("2025-03-01T00:00:00Z", 40), version("2025-03-11T00:00:00Z", 40)},
       "burn-down: 0.00 entries/day  ETA n/a"},
      {"eta rounds half away from zero",
       {version("2025-03-01T00:00:00Z", 7), version("2025-03-03T00:00:00Z", 5)},
       "burn-down: 1.00 entries/day  ETA ~5 days"},
      {"eta of a fraction of a day",
       {version("2025-03-01T00:00:00Z", 30), version("2025-03-02T00:00:00Z", 5)},
       "burn-down: 25.00 entries/day  ETA ~0 days"},
      {"zone offsets are not applied",
       {version("2025-03-01T00:00:00+05:00", 20), version("2025-03-11T00:00:00-05:00", 10)},
       "burn-down: 1.00 entries/day  ETA ~10 days"},
      {"an unreadable newest time counts as 1970",
       {version("2025-03-01T00:00:00Z", 20), version("", 10)},
       "burn-down: 0.00 entries/day  ETA n/a"},
      {"an unreadable oldest time counts as 1970",
       {version("garbage", 20), version("1970-01-11T00:00:00Z", 10)},
       "burn-down: 1.00 entries/day  ETA ~10 days"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(burn_down_line(c.history), c.line);
  }
}

TEST(RatchetLines, ProgressRegressionAndBurnDown) {
  std::vector<BaselineSnapshot> once = {version("2025-03-01T00:00:00Z", 10)};
  std::vector<BaselineSnapshot> twice = {version("2025-03-01T00:00:00Z", 40), version("2025-03-11T00:00:00Z", 20)};
  struct Case {
    std::string_view name;
    size_t entries, current;
    const std::vector<BaselineSnapshot>& history;
    std::vector<std::string> lines;
  };
  // Progress is baseline minus current (10 - 7 = 3), and regression is current minus baseline (9 -
  // 5 = +4). Equal counts give neither line. A burn-down line appears only when the history has at
  // least two versions.
  const Case cases[] = {
      {"net progress",
       10,
       7,
       once,
       {"baseline entries: 10", "current violations (filtered): 7",
        "net progress: 3 resolved since baseline snapshot"}},
      {"regression",
       5,
       9,
       once,
       {"baseline entries: 5", "current violations (filtered): 9", "regression: +4 since baseline snapshot"}},
      {"level, committed twice",
       3,
       3,
       twice,
       {"baseline entries: 3", "current violations (filtered): 3", "burn-down: 2.00 entries/day  ETA ~10 days"}},
      {"never committed", 0, 0, {}, {"baseline entries: 0", "current violations (filtered): 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ratchet_lines(c.entries, c.current, c.history), c.lines);
  }
}

TEST(CheckerOffLines, CountsOfTwoOrMoreInTheFileAsTheGateReadsIt) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string> lines;
  };
  // Only a count of 2 or more gives a line, and lines are sorted by checker name, so knip comes
  // before tsc. In the array form the first element is the count. Any malformed entry, a count
  // that is not a whole non-negative number, or a missing version drops every line.
  const Case cases[] = {
      {"one failure", R"({"version":1,"checkers":{"tsc":{"consecutiveFailures":1}}})", {}},
      {"two failures",
       R"({"version":1,"checkers":{"tsc":{"consecutiveFailures":2,"lastError":"x"}}})",
       {"CHECKER OFF: tsc (2 consecutive infra failures)"}},
      {"name order",
       R"({"version":1,"checkers":{"tsc":{"consecutiveFailures":3},"knip":{"consecutiveFailures":7}}})",
       {"CHECKER OFF: knip (7 consecutive infra failures)", "CHECKER OFF: tsc (3 consecutive infra failures)"}},
      {"entry in the array form",
       R"({"version":1,"checkers":{"tsc":[5,null,null,null,null]}})",
       {"CHECKER OFF: tsc (5 consecutive infra failures)"}},
      // The gate restarts a file it refuses from empty, so none of its counts stands.
      {"no version", R"({"checkers":{"tsc":{"consecutiveFailures":3}}})", {}},
      {"count written as 2.0", R"({"version":1,"checkers":{"tsc":{"consecutiveFailures":2.0}}})", {}},
      {"count written as text", R"({"version":1,"checkers":{"tsc":{"consecutiveFailures":"2"}}})", {}},
      {"negative count", R"({"version":1,"checkers":{"tsc":{"consecutiveFailures":-4}}})", {}},
      {"another entry malformed",
       R"({"version":1,"checkers":{"tsc":{"consecutiveFailures":3},"knip":{"lastOk":7}}})",
       {}},
      {"no checkers object", R"({"version":1,"checkers":[]})", {}},
      {"not JSON", "{\"checkers\":", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checker_off_lines(std::string(c.text)), c.lines);
  }
}

// Uses a temporary folder as the repository root, with config files under .tidewall and one root,
// src.
class DebtMeasures : public ::testing::Test {
 protected:
  void SetUp() override {
    config.repoRoot = dir.str();
    config.configDir = dir.str() + "/.tidewall";
    config.roots = {"src"};
    config.rootDirs = {dir.str() + "/src"};
    config.suppressionsPath = config.configDir + "/suppressions.json";
    config.baselinePath = config.configDir + "/baseline.json";
  }
  // Builds a fresh context from the current config on each call, so a test can change config or
  // files between calls. The window, files, texts, history and test index are all left empty.
  AuditContext context() {
    return {.config = config,
            .env = env,
            .window = {},
            .files = {},
            .texts = {},
            .history = {},
            .tests = TestIndex({}),
            .err = err};
  }
  model::Environment env;
  // A measure's result, none of which fails on these fixtures.
  static MeasureResult measured(util::Result<MeasureResult> result) {
    EXPECT_TRUE(result) << (result ? "" : result.error().text());
    return result ? std::move(*result) : MeasureResult{};
  }
  // The exemptions measure is expected to give a section and no skip notice.
  std::vector<std::string> exemption_lines() {
    MeasureResult result = measured(measure_exemptions(context()));
    EXPECT_FALSE(result.notice);
    EXPECT_TRUE(result.section);
    return result.section ? result.section->lines : std::vector<std::string>{};
  }

  testing::TempDir dir;
  config::ResolvedConfig config;
  util::StringSink err;
};

TEST_F(DebtMeasures, SuppressionsDryRun) {
  EXPECT_EQ(exemption_lines(), std::vector<std::string>{"active suppressions: 0"}) << "no suppressions file";
  EXPECT_TRUE(dir.exists(".tidewall/cache/.gitignore")) << "the cache directory is made on the way";

  // In a.ts, the line "  eval(x);  \r" matches the hash of "eval(x);", so spaces and the carriage
  // return are trimmed before hashing. "last" matches even without a final line feed.
  dir.write("src/a.ts", "const a = 1;\n  eval(x);  \r\nlast");
  dir.write("src/b.ts", "no final line feed");
  dir.write("src/c.ts", "x\n");
  std::string entries = R"({"entries":[)"
                        R"({"id":"r","file":"src/a.ts","lineHash":")" +
                        util::sha1_hex("eval(x);") +
                        R"("},)"
                        R"({"id":"r","file":"src/a.ts","lineHash":")" +
                        util::sha1_hex("last") +
                        R"("},)"
                        R"({"id":"r","file":"src/a.ts","lineHash":")" +
                        util::sha1_hex("changed") +
                        R"("},)"
                        R"({"id":"r","file":"src/a.ts","lineHash":")" +
                        util::sha1_hex("") +
                        R"("},)"
                        R"({"id":"r","file":"src/b.ts","lineHash":")" +
                        util::sha1_hex("") +
                        R"("},)"
                        R"({"id":"r","file":"src/c.ts","lineHash":")" +
                        util::sha1_hex("") +
                        R"("},)"
                        R"({"id":"r","file":"src/deleted.ts","lineHash":")" +
                        util::sha1_hex("x") +
                        R"("},)"
                        R"(["r","src/b.ts",")" +
                        util::sha1_hex("no final line feed") +
                        R"("])"
                        R"(]})";
  dir.write(".tidewall/suppressions.json", entries);
  // Stale: the changed line, the two empty-line entries of files without a blank line or a final
  // line feed, and the deleted file. The empty-line entry of c.ts matches its final line feed.
  EXPECT_EQ(exemption_lines(), (std::vector<std::string>{"active suppressions: 8", "stale suppressions (dry-run): 4"}));
  EXPECT_EQ(dir.read(".tidewall/suppressions.json"), entries) << "a dry run writes nothing";

  // Two bytes that are not valid UTF-8, so the empty-line entry for this file is counted as stale.
  dir.write("src/bin.ts", std::string("\xff\xfe", 2));
  dir.write(".tidewall/suppressions.json",
            R"({"entries":[{"id":"r","file":"src/bin.ts","lineHash":")" + util::sha1_hex("") + R"("}]})");
  EXPECT_EQ(exemption_lines(), (std::vector<std::string>{"active suppressions: 1", "stale suppressions (dry-run): 1"}))
      << "a file that is not UTF-8 cannot hold the line";
}

TEST_F(DebtMeasures, MalformedSuppressionsAstDisableAndCheckerHealth) {
  dir.write(".tidewall/suppressions.json", R"({"entries":{}})");
  // The astDisable names are set out of order. The expected line lists them sorted.
  config.astDisable = {"zeta-rule", "alpha-rule"};
  dir.write(".tidewall/cache/checker-health.json",
            R"({"version":1,"checkers":{"tsc":{"consecutiveFailures":2},"knip":{"consecutiveFailures":1}}})");
  std::vector<std::string> want = {
      "suppressions.json malformed: \"entries\" is not an array",
      "astDisable exemptions: alpha-rule, zeta-rule — still justified?",
      "CHECKER OFF: tsc (2 consecutive infra failures)",
  };
  EXPECT_EQ(exemption_lines(), want);

  dir.write(".tidewall/cache/checker-health.json", "{torn");
  // Only the checker line goes; the other lines stay as they were.
  want.pop_back();
  EXPECT_EQ(exemption_lines(), want) << "an unreadable health file is passed over in silence";
}

TEST_F(DebtMeasures, CheckerHealthNeedsTheCacheDirectory) {
  // A file where the cache directory belongs: it cannot be created, so health is not looked at.
  dir.write(".tidewall/cache", "not a directory");
  // The only line left is the zero count of a missing suppressions file.
  EXPECT_EQ(exemption_lines(), std::vector<std::string>{"active suppressions: 0"});
}

TEST_F(DebtMeasures, GateEffectiveness) {
  // Each run reads stats.jsonl again, so each rewrite below is seen.
  auto run = [&] { return measured(measure_gate_effectiveness(context())); };
  MeasureResult missing = run();
  EXPECT_FALSE(missing.section);
  EXPECT_EQ(missing.notice, "gate effectiveness skipped (no stats.jsonl)");

  // A blank line, a torn object and control bytes. Because no line parses, the notice is the same
  // as for a missing file.
  dir.write(".tidewall/stats.jsonl", "\n{\"ruleId\":\"torn\n\x01\x02\n");
  EXPECT_EQ(run().notice, "gate effectiveness skipped (no stats.jsonl)") << "no line is JSON";

  // Every line parses, but none is an object with a text ruleId. The section is still given, with
  // no lines.
  dir.write(".tidewall/stats.jsonl", "[1,2]\n\"text\"\n{\"ruleId\":5}\n");
  MeasureResult foreign = run();
  EXPECT_FALSE(foreign.notice);
  ASSERT_TRUE(foreign.section);
  EXPECT_EQ(foreign.section->title, "Gate effectiveness");
  EXPECT_TRUE(foreign.section->lines.empty()) << "JSON lines that are no incidents";

  std::string log = "{\"ruleId\":\"torn\"\n";
  for (int rule = 0; rule < 12; ++rule) {
    // rule-NN is written NN+1 times, 78 lines in all. The expected list names rules from rule-11
    // with 12 down to rule-02 with 3, most frequent first.
    for (int n = 0; n <= rule; ++n) log += fmt::format("{{\"ruleId\":\"rule-{:02}\",\"ts\":\"2020-01-01\"}}\n", rule);
  }
  log += "{\"severity\":\"high\"}\n";
  dir.write(".tidewall/stats.jsonl", log);
  std::vector<std::string> want = {"79 incident(s) stopped (gate effectiveness)"};
  for (int rule = 11; rule >= 2; --rule) want.push_back(fmt::format("  rule-{:02}: {}", rule, rule + 1));
  MeasureResult counted = run();
  ASSERT_TRUE(counted.section);
  EXPECT_EQ(counted.section->lines, want);
}

TEST_F(DebtMeasures, RatchetNeedsAValidBaseline) {
  MeasureResult missing = measured(measure_ratchet(context()));
  EXPECT_FALSE(missing.section);
  EXPECT_EQ(missing.notice, "ratchet progress skipped (no valid baseline.json)");

  // An array under entries is malformed. The notice names the problem, and err stays empty because
  // no scan is started.
  dir.write(".tidewall/baseline.json", R"({"entries":[]})");
  MeasureResult malformed = measured(measure_ratchet(context()));
  EXPECT_FALSE(malformed.section);
  EXPECT_EQ(malformed.notice, "ratchet progress skipped (baseline malformed: \"entries\" is not an object)");
  EXPECT_EQ(err.text(), "") << "no scan without a baseline";
}

}  // namespace
}  // namespace tidewall::audit

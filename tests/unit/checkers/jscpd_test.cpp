/*
 * Tests the jscpd checker, mostly with a shell script at node_modules/.bin/jscpd. The script
 * records the arguments it gets and the report directory, then writes a chosen report. The tests
 * cover report parsing with its fallbacks, which side of each clone is reported in each scope,
 * messages cut at 90 characters, and removal of the private report directory however a run ends.
 * They also cover detection, a run of the pinned real jscpd on a seeded clone, and the recorded
 * fixture.
 */
#include "checkers/jscpd.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pinned_tools.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "unit/checkers/checker_project.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::checkers::jscpd {
namespace {

namespace fs = std::filesystem;
using testing::json;
using testing::project_config;
using testing::TempDir;
using testing::write_script;

// The resolution text that every expected jscpd violation carries.
constexpr std::string_view kResolution = "Extract a shared util / import the existing implementation.";

// Staged scope lists its files. Full scope below has no list at all (nullopt), which is not the
// same as an empty list.
CheckScope staged(std::vector<std::string> files) { return CheckScope{model::ScanScope::staged, std::move(files)}; }

CheckScope full() { return CheckScope{model::ScanScope::full, std::nullopt}; }

// A jscpd stand-in. It notes the report directory it was given in "output-dir.txt" of the
// repository root (its working directory) and its arguments in "args.txt", then runs `body`
// with $out set to that directory.
void plant_jscpd(const TempDir& dir, std::string_view body) {
  // The script writes each argument on its own line to args.txt and scans for --output, writing
  // the value that follows it to output-dir.txt. Both files land in the repository root because
  // that is the working directory. output-dir.txt is written before the body runs, so it exists
  // even when the body fails.
  write_script(dir, "node_modules/.bin/jscpd",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$@\" > args.txt\n"
               "out=\n"
               "while [ $# -gt 0 ]; do [ \"$1\" = --output ] && out=$2; shift; done\n"
               "printf '%s' \"$out\" > output-dir.txt\n" +
                   std::string(body) + "\n");
}

std::string report_script(std::string_view report) {
  // The quoted heredoc delimiter stops the shell from expanding $ or backslashes inside the JSON.
  return "cat > \"$out/jscpd-report.json\" <<'REPORT'\n" + std::string(report) + "\nREPORT";
}

constexpr std::string_view kTwoClones = R"({"duplicates":[
  {"lines":21,"firstFile":{"name":"src/a.ts","start":10,"end":30},"secondFile":{"name":"src/b.ts","start":3,"end":23}},
  {"lines":5,"firstFile":{"name":"src/c.ts","start":2,"end":6},
   "secondFile":{"name":"src/a.ts","start":40,"end":44}}]})";

TEST(ParseJscpdReport, ReadsSidesWithTheirFallbacks) {
  struct Case {
    std::string_view name;
    std::string_view report;
    std::vector<JscpdClone> want;
  };
  // The JscpdClone order is first name, second name, first start, first end, second start, second
  // end, lines. A start of -1 or a string "9" falls back to startLoc or endLoc.line. With nothing
  // usable, starts and ends are 1, a negative line count is 0 and a non-string name is empty. A
  // top level that is not an object, or duplicates that is not an array, gives an empty list
  // rather than an error.
  const Case cases[] = {
      {"start and end numbers",
       R"({"duplicates":[{"lines":21,"firstFile":{"name":"src/a.ts","start":10,"end":30},
                                     "secondFile":{"name":"src/b.ts","start":3,"end":23}}]})",
       {{"src/a.ts", "src/b.ts", 10, 30, 3, 23, 21}}},
      {"startLoc and endLoc lines when the numbers are missing or unusable",
       R"({"duplicates":[{"lines":4,
           "firstFile":{"name":"a.ts","startLoc":{"line":7,"column":2},"endLoc":{"line":10}},
           "secondFile":{"name":"b.ts","start":-1,"startLoc":{"line":2},"end":"9","endLoc":{"line":5}}}]})",
       {{"a.ts", "b.ts", 7, 10, 2, 5, 4}}},
      {"nothing usable gives 1, 1 and 0 lines",
       R"({"duplicates":[{"lines":-2,"firstFile":{"name":5,"startLoc":{"line":-4}},"secondFile":{}}]})",
       {{"", "", 1, 1, 1, 1, 0}}},
      {"elements without two object sides are skipped",
       R"({"duplicates":[7,{"firstFile":{"name":"a.ts"}},{"firstFile":"a.ts","secondFile":{"name":"b.ts"}},
           {"firstFile":{"name":"x.ts","start":1,"end":2},"secondFile":{"name":"y.ts","start":3,"end":4},"lines":2}]})",
       {{"x.ts", "y.ts", 1, 2, 3, 4, 2}}},
      {"top level is an array", R"([{"duplicates":[]}])", {}},
      {"duplicates is not an array", R"({"duplicates":{"firstFile":{},"secondFile":{}}})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse_jscpd_report(c.report);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.want);
  }
  // Truncated JSON and empty input are parse errors.
  EXPECT_FALSE(parse_jscpd_report("{\"duplicates\":["));
  EXPECT_FALSE(parse_jscpd_report(""));
}

TEST(JscpdRun, PassesTheRootsAndAPrivateReportDirectory) {
  TempDir dir;
  plant_jscpd(dir, report_script(R"({"duplicates":[]})"));
  // The roots come first in the given order, then the token threshold, the JSON reporter, the
  // private output directory and --silent.
  RunResult result = run(
      CheckerInput{project_config(dir.path(), {"src", "packages/core"}), kEnv, {.jscpd = {.minTokens = 70}}}, full());
  EXPECT_TRUE(problem_texts(result).empty()) << problem_texts(result).front();
  const std::string out = dir.read("output-dir.txt");
  // Scratch carries the pid of the run that made it, so a later run can tell it was left by a dead one.
  const std::string prefix = "tidewall-jscpd-" + std::to_string(::getpid()) + "-";
  EXPECT_TRUE(fs::path(out).filename().string().starts_with(prefix)) << out;
  // The directory name is the prefix plus a six-character suffix.
  EXPECT_EQ(fs::path(out).filename().string().size(), prefix.size() + 6);
  const std::string recorded = dir.read("args.txt");
  std::vector<std::string> args;
  for (std::string_view line : util::split_lines(recorded)) args.emplace_back(line);
  const std::vector<std::string> want = {
      "src", "packages/core", "--min-tokens", "70", "--reporters", "json", "--output", out, "--silent"};
  EXPECT_EQ(args, want);
}

TEST(JscpdRun, ReportsEachCloneOnceOnItsSideInScope) {
  struct Case {
    std::string_view name;
    CheckScope scope;
    model::Violations want;
  };
  // Line 10 of a.ts, line 3 of b.ts and line 2 of c.ts are the snippets of the start lines.
  const model::Violation a_side{"jscpd-clone",
                                "high",
                                "duplication",
                                "src/a.ts",
                                "a10",
                                "duplicates src/b.ts:3-23 (21 lines)",
                                std::string(kResolution),
                                "checker:jscpd",
                                10};
  const model::Violation b_side{"jscpd-clone",
                                "high",
                                "duplication",
                                "src/b.ts",
                                "b3",
                                "duplicates src/a.ts:10-30 (21 lines)",
                                std::string(kResolution),
                                "checker:jscpd",
                                3};
  const model::Violation c_side{"jscpd-clone",
                                "high",
                                "duplication",
                                "src/c.ts",
                                "c2",
                                "duplicates src/a.ts:40-44 (5 lines)",
                                std::string(kResolution),
                                "checker:jscpd",
                                2};
  const model::Violation a_second_side{"jscpd-clone",
                                       "high",
                                       "duplication",
                                       "src/a.ts",
                                       "a40",
                                       "duplicates src/c.ts:2-6 (5 lines)",
                                       std::string(kResolution),
                                       "checker:jscpd",
                                       40};
  const Case cases[] = {
      {"full scope: every clone on its first file", full(), {a_side, c_side}},
      {"both files staged: one violation, on the first file",
       staged({"src/b.ts", "src/a.ts"}),
       {a_side, a_second_side}},
      {"only the second file staged", staged({"src/b.ts"}), {b_side}},
      {"neither file staged", staged({"src/other.ts"}), {}},
      {"empty file list", staged({}), {}},
      {"membership is exact text", staged({"./src/b.ts", "src/B.ts"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string a_text;
    for (int i = 1; i <= 44; ++i) a_text += "a" + std::to_string(i) + "\n";
    dir.write("src/a.ts", a_text);
    dir.write("src/b.ts", "b1\nb2\nb3\n");
    dir.write("src/c.ts", "c1\nc2\n");
    plant_jscpd(dir, report_script(kTwoClones));
    RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, c.scope);
    EXPECT_TRUE(problem_texts(result).empty()) << problem_texts(result).front();
    EXPECT_EQ(result.violations, c.want);
  }
}

TEST(JscpdRun, CutsLongMessagesAtNinetyCharacters) {
  TempDir dir;
  // The 100-character path makes the message longer than 90 characters. src/a.ts is never written,
  // so the snippet is empty.
  const std::string other = "src/" + std::string(100, 'x') + ".ts";
  plant_jscpd(dir, report_script(R"({"duplicates":[{"lines":3,"firstFile":{"name":"src/a.ts","start":1,"end":3},
      "secondFile":{"name":")" + other +
                                 R"(","start":1,"end":3}}]})"));
  RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, full());
  ASSERT_EQ(result.violations.size(), 1u);
  EXPECT_EQ(result.violations[0].message, ("duplicates " + other).substr(0, 90));
  EXPECT_EQ(result.violations[0].snippet, "");
}

// Every way a run can end, played by a small script in jscpd's place; the private report
// directory must be gone afterwards in each of them.
TEST(JscpdRun, EveryOutcomeRemovesTheReportDirectory) {
  struct Case {
    std::string_view name;
    std::string body;
    std::optional<std::string_view> want_error;  // a prefix; absent: no error
    bool exact = true;
    size_t violations = 0;
  };
  // A report written before a non-zero exit still gives both violations. A missing report,
  // non-JSON text, bytes that are not UTF-8 and a directory where the report file should be each
  // give one error. The last three errors must carry a cause after their prefix. kill -9 $$ kills
  // the shell after it wrote the report, and the signal failure wins, so no violations are read.
  const Case cases[] = {
      {"report written with a failing exit status", report_script(kTwoClones) + "\nexit 1", std::nullopt, true, 2},
      {"no report written", "exit 0", "jscpd produced no report"},
      {"report that is not JSON", report_script("Error: out of memory"), "jscpd JSON parse error: ", false},
      {"report that is not UTF-8", "printf '{\"duplicates\":[\"\\377\"]}' > \"$out/jscpd-report.json\"",
       "jscpd read error: ", false},
      {"report directory entry that is a directory", "mkdir \"$out/jscpd-report.json\"", "jscpd read error: ", false},
      {"killed by a signal after writing its report", report_script(kTwoClones) + "\nkill -9 $$",
       "jscpd failed: killed by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    plant_jscpd(dir, c.body);
    RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, full());
    EXPECT_EQ(result.violations.size(), c.violations);
    if (!c.want_error) {
      EXPECT_TRUE(problem_texts(result).empty()) << problem_texts(result).front();
    } else {
      ASSERT_EQ(problem_texts(result).size(), 1u);
      if (c.exact) {
        EXPECT_EQ(problem_texts(result)[0], *c.want_error);
      } else {
        EXPECT_TRUE(problem_texts(result)[0].starts_with(*c.want_error)) << problem_texts(result)[0];
        EXPECT_GT(problem_texts(result)[0].size(), c.want_error->size()) << "the cause is missing";
      }
    }
    const std::string out = dir.read("output-dir.txt");
    ASSERT_FALSE(out.empty());
    // In every outcome the recorded report directory must have been removed.
    EXPECT_FALSE(fs::exists(out)) << out << " was left behind";
  }
}

TEST(JscpdRun, ToolThatCannotStartIsAFailure) {
  TempDir dir;
  // Written as a plain file rather than through write_script, so spawning it fails with Permission
  // denied and the run reports one failure.
  dir.write("node_modules/.bin/jscpd", "#!/bin/sh\nexit 0\n");
  RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, full());
  EXPECT_TRUE(result.violations.empty());
  EXPECT_EQ(problem_texts(result), std::vector<std::string>{"jscpd failed: Permission denied"});
}

TEST(JscpdDetect, NeedsTheLocalTool) {
  TempDir dir;
  auto config = project_config(dir.path());
  // Without the local binary, detect says so with a reason. Running anyway yields neither
  // violations nor problems.
  DetectResult missing = detect(CheckerInput{config, kEnv, kDefaultSettings});
  EXPECT_FALSE(missing.available);
  EXPECT_EQ(missing.reason, "no local jscpd binary");
  RunResult vanished = run(CheckerInput{config, kEnv, kDefaultSettings}, full());
  EXPECT_TRUE(vanished.violations.empty());
  EXPECT_TRUE(problem_texts(vanished).empty());

  // Any file at the tool path is enough for detection.
  plant_jscpd(dir, "exit 0");
  EXPECT_TRUE(detect(CheckerInput{config, kEnv, kDefaultSettings}).available);
}

TEST(JscpdChecker, ReportsTheSeededCloneFromTheRealTool) {
  // The test is skipped unless the pinned jscpd is available.
  TIDEWALL_REQUIRE_PINNED_TOOLS("jscpd");
  const fs::path node_bin(TIDEWALL_NODE_BIN);
  TempDir dir;
  constexpr std::string_view kBlock =
      "(items: { price: number; qty: number; taxRate: number }[]): number {\n"
      "  let total = 0;\n"
      "  for (const item of items) {\n"
      "    const net = item.price * item.qty;\n"
      "    const tax = net * item.taxRate;\n"
      "    total += net + tax;\n"
      "  }\n"
      "  return Math.round(total * 100) / 100;\n"
      "}\n";
  dir.write("src/checkout.ts", "// Totals for the checkout page.\nexport function checkoutTotal" + std::string(kBlock));
  dir.write("src/invoice.ts",
            "import { log } from './log';\n\nlog('invoice');\n\nexport function invoiceTotal" + std::string(kBlock));
  dir.write("src/log.ts", "export function log(text: string): void {\n  console.log(text);\n}\n");
  fs::create_directories(dir.path() / "node_modules/.bin");
  fs::create_symlink(node_bin / "jscpd", dir.path() / "node_modules/.bin/jscpd");
  auto config = project_config(dir.path());
  ASSERT_TRUE(detect(CheckerInput{config, kEnv, kDefaultSettings}).available);

  RunResult staged_run = run(CheckerInput{config, kEnv, kDefaultSettings}, staged({"src/invoice.ts"}));
  EXPECT_TRUE(problem_texts(staged_run).empty()) << problem_texts(staged_run).front();
  const model::Violations want = {
      {"jscpd-clone", "high", "duplication", "src/invoice.ts",
       "export function invoiceTotal" + std::string(util::split_lines(kBlock)[0]),
       "duplicates src/checkout.ts:2-10 (9 lines)", std::string(kResolution), "checker:jscpd", 5},
  };
  EXPECT_EQ(staged_run.violations, want);

  // Which file jscpd names first follows its directory walk; the clone is reported once either way.
  RunResult full_run = run(CheckerInput{config, kEnv, kDefaultSettings}, full());
  EXPECT_TRUE(problem_texts(full_run).empty()) << problem_texts(full_run).front();
  ASSERT_EQ(full_run.violations.size(), 1u);
  const model::Violation& got = full_run.violations[0];
  if (got.file == "src/checkout.ts") {
    EXPECT_EQ(got.message, "duplicates src/invoice.ts:5-13 (9 lines)");
    EXPECT_EQ(got.line, 2u);
  } else {
    EXPECT_EQ(got, want[0]);
  }

  // At 500 minimum tokens the seeded clone no longer counts, so nothing is reported.
  const config::CheckerSettings large{.jscpd = {.minTokens = 500}};
  EXPECT_TRUE(run(CheckerInput{config, kEnv, large}, full()).violations.empty());
}

TEST(JscpdFixture, RecordedReportGivesTheRecordedClones) {
  // fixture_json must turn the recorded report into the compact form of the expected file, and
  // input that is not JSON must be an error.
  const fs::path dir = fs::path(TIDEWALL_SOURCE_DIR) / "rules/baseline/fixtures/checker-outputs";
  auto input = util::read_file(dir / "jscpd.json");
  auto expected = util::read_file(dir / "jscpd.expected.json");
  ASSERT_TRUE(input) << input.error().text();
  ASSERT_TRUE(expected) << expected.error().text();
  auto got = fixture_json(*input);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, util::to_compact(json(*expected)));

  EXPECT_FALSE(fixture_json("not json"));
}

}  // namespace
}  // namespace tidewall::checkers::jscpd

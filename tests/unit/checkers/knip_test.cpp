/*
 * Tests the knip checker from report parsing through to violations. parse_knip_report turns knip's
 * JSON report into KnipIssue values. detect decides from the project root whether the checker can
 * run, and run executes node_modules/.bin/knip, parses what it prints and maps each issue to a
 * dead-code violation or a problem text. Several tests write a shell script at the tool's path
 * that prints a fixed report, so ordering, line fallback, snippet lookup and message truncation
 * can be checked exactly. One test runs the pinned real tool on a small seeded project, and one
 * compares a recorded report with its recorded expectation.
 */
#include "checkers/knip.hpp"

#include <gtest/gtest.h>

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

namespace tidewall::checkers::knip {
namespace {

namespace fs = std::filesystem;
using testing::json;
using testing::project_config;
using testing::TempDir;
using testing::write_script;

// Resolution texts for the two kinds that both the scripted and the real-tool runs expect; the
// other kinds' texts are written inline in the expectations.
constexpr std::string_view kFileResolution = "Delete the unused file (or wire it in if it was meant to be used).";
constexpr std::string_view kExportResolution = "Remove the unused export (or its consumer was deleted by mistake).";

// A knip stand-in that prints `report` and exits with `status`.
void plant_knip(const TempDir& dir, std::string_view report, int status = 0) {
  // The quoted 'REPORT' delimiter stops the shell from expanding $ or backticks inside the JSON; a
  // report containing a line that is exactly REPORT would end the printed text early.
  write_script(dir, "node_modules/.bin/knip",
               "#!/bin/sh\ncat <<'REPORT'\n" + std::string(report) + "\nREPORT\nexit " + std::to_string(status) + "\n");
}

TEST(ParseKnipReport, ReadsFilesThenEachElementByKind) {
  // The expected issues read in the order kind, file, name, line; name labels each case in failure
  // output through SCOPED_TRACE.
  struct Case {
    std::string_view name;
    std::string_view report;
    std::vector<KnipIssue> want;
  };
  // The cases fix the output order: all unused files first, then the remaining kinds in the order
  // dependencies, devDependencies, unlisted, exports, types, duplicates, whatever order the
  // members had. enumMembers and classMembers yield nothing. In the first case src/util.ts comes
  // first in the input but its export comes last in the output. src/old.ts yields one entry
  // although its files array has three items, because the plain string and the nameless object add
  // nothing.
  const Case cases[] = {
      {"unused files inside the issues elements, all before the other kinds",
       R"({"issues":[
           {"file":"src/util.ts","files":[],"exports":[{"name":"helper","line":7}]},
           {"file":"src/orphan.ts","files":[{"name":"src/orphan.ts"}],"exports":[]},
           {"file":"src/old.ts","files":[{"name":"src/old.ts"},"src/plain.ts",{"line":3}]}]})",
       {{"files", "src/orphan.ts", "src/orphan.ts", 1},
        {"files", "src/old.ts", "src/old.ts", 1},
        {"exports", "src/util.ts", "helper", 7}}},
      {"a top-level files array is read and the element files are then not read twice",
       R"({"files":["src/x.ts",5,"src/y.ts"],
           "issues":[{"file":"src/x.ts","files":[{"name":"src/x.ts"}],"types":[{"name":"T","line":2}]}]})",
       {{"files", "src/x.ts", "src/x.ts", 1}, {"files", "src/y.ts", "src/y.ts", 1}, {"types", "src/x.ts", "T", 2}}},
      {"kinds in fixed order whatever the member order, other kinds ignored",
       R"({"issues":[{"file":"package.json","duplicates":[{"name":"d"}],"types":[{"name":"t"}],
           "exports":[{"name":"e"}],"unlisted":[{"name":"u"}],"devDependencies":[{"name":"dd"}],
           "dependencies":[{"name":"dep"}],"enumMembers":[{"name":"E.a"}],"classMembers":[{"name":"m"}]}]})",
       {{"dependencies", "package.json", "dep", 1},
        {"devDependencies", "package.json", "dd", 1},
        {"unlisted", "package.json", "u", 1},
        {"exports", "package.json", "e", 1},
        {"types", "package.json", "t", 1},
        {"duplicates", "package.json", "d", 1}}},
      {"items that are not objects, or have no text name, are written as JSON",
       R"({"issues":[{"file":"package.json","dependencies":["left-pad",["a",1],{"name":7,"line":2}]}]})",
       {{"dependencies", "package.json", "\"left-pad\"", 1},
        {"dependencies", "package.json", "[\"a\",1]", 1},
        {"dependencies", "package.json", "{\"line\":2,\"name\":7}", 2}}},
      {"a line that is not a non-negative 32-bit integer reads as 1",
       R"({"issues":[{"file":"a.ts","exports":[{"name":"n","line":-3},{"name":"f","line":2.5},
           {"name":"s","line":"4"},{"name":"big","line":4294967296}]}]})",
       {{"exports", "a.ts", "n", 1},
        {"exports", "a.ts", "f", 1},
        {"exports", "a.ts", "s", 1},
        {"exports", "a.ts", "big", 1}}},
      {"element without a text file, and elements that are not objects",
       R"({"issues":[3,{"file":9,"exports":[{"name":"x","line":4}]},{"exports":{"name":"not an array"}}]})",
       {{"exports", "", "x", 4}}},
      {"no issues array", R"({"issues":{"file":"a.ts"},"files":{}})", {}},
      {"top level is an array", R"([{"files":["a.ts"]}])", {}},
  };
  // Beyond ordering, the cases pin the fallbacks. A top-level files array keeps its strings, drops
  // the 5, and stops the per-element files from being read again. Items that are not objects or
  // lack a text name become compact JSON with sorted keys, yet still take their line from the
  // object. Lines of -3, 2.5, "4" and 4294967296 all become 1. An element whose file is not text
  // gets an empty file, and a non-array issues or a top-level array yields no issues.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_knip_report(json(c.report)), c.want);
  }
}

TEST(KnipDetect, NeedsTheLocalToolAndAConfiguration) {
  struct Case {
    std::string_view name;
    bool tool;
    std::vector<std::pair<std::string_view, std::string_view>> files;
    std::optional<std::string> want_reason;  // absent: available
  };
  // Availability needs both node_modules/.bin/knip and a configuration. That can be knip.json,
  // knip.config.js, or a package.json whose top-level object has a knip member, even a null one. A
  // package.json that does not parse or is an array counts as no configuration, not as an error.
  const Case cases[] = {
      {"no local tool", false, {{"knip.json", "{}"}}, "no local knip binary"},
      {"knip.json", true, {{"knip.json", "{}"}}, std::nullopt},
      {"knip.config.js", true, {{"knip.config.js", "export default {};"}}, std::nullopt},
      {"package.json knip member, even null", true, {{"package.json", R"({"name":"x","knip":null})"}}, std::nullopt},
      {"package.json without knip", true, {{"package.json", R"({"name":"x"})"}}, "no knip config"},
      {"package.json that is not JSON", true, {{"package.json", R"({"knip": )"}}, "no knip config"},
      {"package.json that is an array", true, {{"package.json", R"(["knip"])"}}, "no knip config"},
      {"nothing at all", true, {}, "no knip config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.tool) plant_knip(dir, "{}");
    for (const auto& [rel, body] : c.files) dir.write(rel, body);
    DetectResult got = detect(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings});
    // available must be exactly the opposite of having a reason; the reason text itself is
    // compared only in the unavailable cases.
    EXPECT_EQ(got.available, !c.want_reason.has_value());
    if (c.want_reason) {
      EXPECT_EQ(got.reason, c.want_reason);
    }
  }
}

TEST(KnipDetect, ToolInAParentDirectoryIsNotUsed) {
  TempDir parent;
  plant_knip(parent, "{}");
  // The configuration sits in repo while the binary sits one level up, so a configuration alone
  // does not make the checker available and the tool search never climbs to a parent directory.
  parent.write("repo/knip.json", "{}");
  DetectResult got = detect(CheckerInput{project_config(parent.path() / "repo"), kEnv, kDefaultSettings});
  EXPECT_FALSE(got.available);
  EXPECT_EQ(got.reason, "no local knip binary");
}

TEST(KnipRun, BuildsDeadCodeViolationsFromTheReport) {
  TempDir dir;
  dir.write("src/util.ts", "export const first = 1;\nexport const second = 2;\n");
  // A 120-character type name forces truncation: "unused types: " is 14 characters and messages
  // keep 90, so 76 of the n's survive.
  const std::string long_name(120, 'n');
  // The script exits 1 and the report is still read, so a non-zero exit is treated as data rather
  // than failure.
  plant_knip(dir,
             R"({"issues":[
                  {"file":"src/orphan.ts","files":[{"name":"src/orphan.ts"}]},
                  {"file":"src/util.ts","exports":[{"name":"second","line":2},{"name":"first"}],
                   "types":[{"name":")" +
                 long_name + R"(","line":1}]},
                  {"file":"package.json","dependencies":["left-pad"]},
                  {"unlisted":[{"name":"chalk","line":3}]}]})",
             1);
  RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, CheckScope{});
  // The streamed front() is evaluated only when the check fails, that is when the list is not
  // empty, and shows the first problem's cause.
  EXPECT_TRUE(problem_texts(result).empty()) << problem_texts(result).front();
  const model::Violations want = {
      {"knip-files", "high", "dead-code", "src/orphan.ts", "", "unused file: src/orphan.ts",
       std::string(kFileResolution), "checker:knip", 1},
      {"knip-exports", "high", "dead-code", "src/util.ts", "export const second = 2;", "unused exports: second",
       std::string(kExportResolution), "checker:knip", 2},
      {"knip-exports", "high", "dead-code", "src/util.ts", "export const first = 1;", "unused exports: first",
       std::string(kExportResolution), "checker:knip", 1},
      {"knip-types", "high", "dead-code", "src/util.ts", "export const first = 1;",
       "unused types: " + std::string(90 - 14, 'n'), "Remove the unused exported type.", "checker:knip", 1},
      {"knip-dependencies", "high", "dead-code", "package.json", "", "unused dependencies: \"left-pad\"",
       "Uninstall the unused dependency.", "checker:knip", 1},
      {"knip-unlisted", "high", "dead-code", "", "", "unused unlisted: chalk",
       "Add the dependency to package.json (it is imported but unlisted).", "checker:knip", 3},
  };
  EXPECT_EQ(result.violations, want);
}

// Failures the real tool does not show on demand, played by a small script in its place.
TEST(KnipRun, ToolFailuresBecomeInfrastructureErrors) {
  struct Case {
    std::string_view name;
    std::string_view script;
    std::string_view want_prefix;
    bool exact;
    // exact compares the whole problem text; otherwise the text must start with want_prefix and
    // carry a description after it. executable false leaves the script without execute permission,
    // so starting it fails.
    bool executable = true;
  };
  const Case cases[] = {
      {"output that is not JSON", "echo 'Unable to find package.json'", "knip JSON parse error: ", false},
      {"nothing printed", "exit 0", "knip JSON parse error: ", false},
      {"killed by a signal after printing JSON", "echo '{\"issues\":[]}'\nkill -9 $$",
       "knip failed: killed by signal 9", true},
      {"cannot be started", "echo '{}'", "knip failed: Permission denied", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Written with dir.write rather than plant_knip so the execute permission can be left off for
    // the last case.
    dir.write("node_modules/.bin/knip", "#!/bin/sh\n" + std::string(c.script) + "\n");
    if (c.executable) fs::permissions(dir.path() / "node_modules/.bin/knip", fs::perms::owner_all);
    RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, CheckScope{});
    // Each failure yields exactly one problem text and no violations, even when valid JSON was
    // printed before the kill by signal 9.
    EXPECT_TRUE(result.violations.empty());
    ASSERT_EQ(problem_texts(result).size(), 1u);
    if (c.exact) {
      EXPECT_EQ(problem_texts(result)[0], c.want_prefix);
    } else {
      EXPECT_TRUE(problem_texts(result)[0].starts_with(c.want_prefix)) << problem_texts(result)[0];
      EXPECT_GT(problem_texts(result)[0].size(), c.want_prefix.size()) << "the reader's description is missing";
    }
  }
}

TEST(KnipRun, VanishedToolGivesAnEmptyResult) {
  TempDir dir;
  // No binary is planted, so run finds no tool and returns neither violations nor problems,
  // leaving the unavailability to detect.
  RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, CheckScope{});
  EXPECT_TRUE(result.violations.empty());
  EXPECT_TRUE(problem_texts(result).empty());
}

TEST(KnipChecker, ReportsTheSeededUnusedExportAndFileFromTheRealTool) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("knip");
  // TIDEWALL_NODE_BIN names the directory holding the knip binary; the typescript directory beside
  // it is linked into the project's node_modules below.
  const fs::path node_bin(TIDEWALL_NODE_BIN);
  TempDir dir;
  dir.write("package.json", R"({"name":"demo","version":"1.0.0","private":true})"
                            "\n");
  dir.write("knip.json", R"({"entry":["src/index.ts"],"project":["src/**/*.ts"]})"
                         "\n");
  dir.write("tsconfig.json", R"({"compilerOptions":{"strict":true,"module":"esnext","moduleResolution":"bundler"}})"
                             "\n");
  dir.write("src/index.ts", "import { used } from './lib';\n\nconsole.log(used());\n");
  dir.write("src/lib.ts",
            "export function used(): number {\n  return 1;\n}\n\n"
            "export function forgotten(): number {\n  return 2;\n}\n");
  dir.write("src/orphan.ts", "export const orphan = true;\n");
  fs::create_directories(dir.path() / "node_modules/.bin");
  fs::create_symlink(node_bin / "knip", dir.path() / "node_modules/.bin/knip");
  fs::create_directory_symlink(node_bin.parent_path() / "typescript", dir.path() / "node_modules/typescript");
  auto config = project_config(dir.path());

  ASSERT_TRUE(detect(CheckerInput{config, kEnv, kDefaultSettings}).available);
  RunResult result = run(CheckerInput{config, kEnv, kDefaultSettings}, CheckScope{});
  EXPECT_TRUE(problem_texts(result).empty()) << problem_texts(result).front();
  const model::Violations want = {
      {"knip-files", "high", "dead-code", "src/orphan.ts", "", "unused file: src/orphan.ts",
       std::string(kFileResolution), "checker:knip", 1},
      {"knip-exports", "high", "dead-code", "src/lib.ts", "export function forgotten(): number {",
       "unused exports: forgotten", std::string(kExportResolution), "checker:knip", 5},
  };
  EXPECT_EQ(result.violations, want);
}

TEST(KnipFixture, RecordedReportGivesTheRecordedIssues) {
  const fs::path dir = fs::path(TIDEWALL_SOURCE_DIR) / "rules/baseline/fixtures/checker-outputs";
  auto input = util::read_file(dir / "knip.json");
  auto expected = util::read_file(dir / "knip.expected.json");
  ASSERT_TRUE(input) << input.error().text();
  ASSERT_TRUE(expected) << expected.error().text();
  // fixture_json parses the recorded report and renders its issues as compact JSON, which must
  // equal the compacted expected file.
  auto got = fixture_json(*input);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, util::to_compact(json(*expected)));

  // A report cut off mid-value must come back as an error, not as an empty issue list.
  auto broken = fixture_json("{\"issues\":");
  EXPECT_FALSE(broken);
}

}  // namespace
}  // namespace tidewall::checkers::knip

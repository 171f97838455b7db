/*
 * Checks how the type-coverage checker turns the tool's detail output into violations.
 * parse_type_coverage is driven with literal text and an optional root, and fixture_json is
 * compared with a recorded JSON file. detect and run are pointed at a temporary project, where the
 * presence of tsconfig.json and the script written at kTool decide what the checker sees. Each run
 * test looks at both the violations and problem_texts, so a tool failure must surface as a problem
 * and never as partial findings. The last test runs the pinned tool against real TypeScript
 * sources.
 */
#include "checkers/type_coverage.hpp"

#include <fmt/format.h>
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

namespace tidewall::checkers::type_coverage {
namespace {

namespace fs = std::filesystem;
using testing::project_config;
using testing::TempDir;
using testing::write_script;

// Relative to the project root: detect looks for the local binary here, and write_script places
// each test's executable script at this path.
constexpr std::string_view kTool = "node_modules/.bin/type-coverage";

// Builds the violation the checker is expected to emit for one uncovered expression. Every field
// except file, line, snippet and the name after "implicitly any: " is fixed, so a test supplies
// only those four.
model::Violation uncovered(std::string file, uint32_t line, std::string name, std::string snippet) {
  return model::Violation{
      .ruleId = "type-coverage-uncovered",
      .severity = "high",
      .category = "types",
      .file = std::move(file),
      .snippet = std::move(snippet),
      .message = "implicitly any: " + name,
      .resolution = "Type this expression precisely.",
      .engine = "checker:type-coverage",
      .line = line,
  };
}

// Each case feeds raw tool text and an optional root and lists the expected items in order. Lines
// that are not "path:line:column[:] name" with a TypeScript extension produce nothing.
TEST(ParseTypeCoverage, ReadsDetailLinesAndSkipsTheRest) {
  struct Case {
    std::string_view name;
    std::string_view output;
    std::optional<std::string_view> root;
    std::vector<TypeCoverageItem> want;
  };
  // "/repository" shares the prefix "/repo" but is not under it, so root removal must match a
  // whole path component. "/repo:3:1" has no TypeScript extension and is dropped. 4294967296 is
  // one past the largest 32-bit value, so that line number falls back to 1, while 4294967295 is
  // kept.
  const Case cases[] = {
      {"with and without the colon after the column",
       "/repo/src/a.ts:3:7: data\n/repo/src/a.ts:4:1 rows\n",
       "/repo",
       {{"src/a.ts", 3, "data"}, {"src/a.ts", 4, "rows"}}},
      {"indented lines and carriage returns are trimmed",
       "   /repo/src/a.ts:2:5: raw  \r\n\t/repo/b.ts:9:1: x\r\n",
       "/repo",
       {{"src/a.ts", 2, "raw"}, {"b.ts", 9, "x"}}},
      {"summary and blank lines give nothing",
       "\n(7 / 10) 70.00%\ntype-coverage success.\nsrc/a.ts:1: no column\n",
       "/repo",
       {}},
      {"only TypeScript extensions match",
       "/repo/a.js:1:1: j\n/repo/a.mts:1:2: m\n/repo/a.cts:1:3: c\n/repo/a.tsx:1:4: t\n/repo/a.jsx:1:5: k\n",
       "/repo",
       {{"a.mts", 1, "m"}, {"a.cts", 1, "c"}, {"a.tsx", 1, "t"}}},
      {"paths outside the root, or merely sharing its start, stay whole",
       "/other/a.ts:1:1: y\n/repository/a.ts:2:1: z\n/repo:3:1: w\n",
       "/repo",
       {{"/other/a.ts", 1, "y"}, {"/repository/a.ts", 2, "z"}}},
      {"no root keeps the path as printed", "/repo/src/a.ts:5:2: v\n", std::nullopt, {{"/repo/src/a.ts", 5, "v"}}},
      {"backslashes become slashes before the root is removed",
       "C:\\work\\app\\src\\a.ts:6:3: w\n",
       "C:/work/app",
       {{"src/a.ts", 6, "w"}}},
      {"the name keeps colons and spaces",
       "/repo/a.ts:7:9: obj: { a: any }\n",
       "/repo",
       {{"a.ts", 7, "obj: { a: any }"}}},
      {"a line number beyond 32 bits reads as 1",
       "/repo/a.ts:4294967296:1: big\n/repo/a.ts:4294967295:1: max\n",
       "/repo",
       {{"a.ts", 1, "big"}, {"a.ts", 4294967295u, "max"}}},
      {"first extension followed by a position ends the path",
       "/repo/x.ts.d/y.ts:8:1: q\n",
       "/repo",
       {{"x.ts.d/y.ts", 8, "q"}}},
  };
  for (const Case& c : cases) {
    // Labels any failure inside the loop with the case name, since all cases share one EXPECT.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_type_coverage(c.output, c.root), c.want);
  }
}

TEST(TypeCoverageFixture, RecordedOutputGivesTheRecordedRecords) {
  // TIDEWALL_SOURCE_DIR names the source tree, so the recorded input and its expected JSON are
  // read from the checked-in fixtures.
  const fs::path dir = fs::path(TIDEWALL_SOURCE_DIR) / "rules/baseline/fixtures/checker-outputs";
  auto input = util::read_file(dir / "type-coverage.txt");
  auto expected = util::read_file(dir / "type-coverage.expected.json");
  ASSERT_TRUE(input) << input.error().text();
  ASSERT_TRUE(expected) << expected.error().text();
  auto want = util::parse_json(*expected);
  ASSERT_TRUE(want) << want.error();
  // fixture_json yields text, and the expectation is re-serialised with to_compact, so the two
  // sides can differ only in content and not in whitespace.
  auto got = fixture_json(*input);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, util::to_compact(*want));
}

// The "tool without tsconfig" case reports the missing tsconfig.json, so detect must check
// tsconfig before it looks for the binary.
TEST(TypeCoverageChecker, DetectNeedsTsconfigThenTheLocalTool) {
  struct Case {
    std::string_view name;
    bool tsconfig;
    bool tool;
    std::optional<std::string_view> reason;
  };
  const Case cases[] = {
      {"nothing there", false, false, "no tsconfig.json"},
      {"tool without tsconfig", false, true, "no tsconfig.json"},
      {"tsconfig without tool", true, false, "no local type-coverage binary"},
      {"both", true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.tsconfig) dir.write("tsconfig.json", "{}\n");
    if (c.tool) write_script(dir, kTool, "#!/bin/sh\n");
    DetectResult got = detect(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings});
    // available is true exactly when no reason is expected, and the reason must match word for
    // word.
    EXPECT_EQ(got.available, !c.reason);
    EXPECT_EQ(got.reason, c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
}

// run is called without detect. With tsconfig.json present but nothing at kTool, it returns no
// violations and no problems rather than an error.
TEST(TypeCoverageChecker, ToolGoneAtRunTimeGivesNothing) {
  TempDir dir;
  dir.write("tsconfig.json", "{}\n");
  RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, CheckScope{});
  EXPECT_TRUE(result.violations.empty());
  EXPECT_TRUE(problem_texts(result).empty());
}

TEST(TypeCoverageChecker, ReportsEachUncoveredExpressionWithItsSourceLine) {
  TempDir dir;
  dir.write("tsconfig.json", "{}\n");
  // The lines end in CRLF, but the expected snippets have no trailing carriage return, so the
  // checker must strip it when it reads source lines.
  dir.write("src/a.ts", "export function f(raw) {\r\n  return raw.value;\r\n}\r\n");
  const std::string long_name(100, 'n');
  // Printed with a failing status, as the tool does when coverage is below its threshold.
  write_script(dir, kTool,
               fmt::format(R"(#!/bin/sh
[ "$*" = "--detail" ] || {{ echo "unexpected arguments: $*"; exit 3; }}
echo '{0}/src/a.ts:1:19: raw'
echo '{0}/src/a.ts:2:10: {1}'
echo '{0}/src/gone.ts:4:1: lost'
echo '(1 / 4) 25.00%'
exit 1
)",
                           dir.str(), long_name));
  // The script exits 3 with a message unless its arguments are exactly --detail, so an empty
  // problem list also proves the arguments. Its exit status of 1 after the detail lines is not
  // treated as a failure.
  RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, CheckScope{});
  EXPECT_TRUE(problem_texts(result).empty());
  // The 100-character name is cut. The expected message keeps 74 of its n's, so with the
  // 16-character "implicitly any: " prefix the message is 90 characters long.
  model::Violation long_one = uncovered("src/a.ts", 2, "", "  return raw.value;");
  long_one.message = "implicitly any: " + std::string(74, 'n');
  // gone.ts does not exist, so its finding is kept with an empty snippet. The summary line "(1 /
  // 4) 25.00%" gives nothing.
  const model::Violations want = {
      uncovered("src/a.ts", 1, "raw", "export function f(raw) {"),
      long_one,
      uncovered("src/gone.ts", 4, "lost", ""),
  };
  EXPECT_EQ(result.violations, want);
}

TEST(TypeCoverageChecker, ToolThatDoesNotEndNormallyIsAFailure) {
  struct Case {
    std::string_view name;
    std::string_view script;
    std::string_view want;
  };
  // The lines printed before the failure must not turn into findings: the list is incomplete.
  const Case cases[] = {
      {"killed by a signal", "echo \"$ROOT/src/a.ts:1:1: raw\"; kill -9 $$",
       "type-coverage failed: killed by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("tsconfig.json", "{}\n");
    // ROOT is set so that case scripts can print absolute paths under the project. In the signal
    // case, kill -9 $$ kills the script's own shell right after one detail line.
    write_script(dir, kTool, fmt::format("#!/bin/sh\nROOT='{}'\n{}\n", dir.str(), c.script));
    RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, CheckScope{});
    EXPECT_TRUE(result.violations.empty());
    EXPECT_EQ(problem_texts(result), std::vector<std::string>{std::string(c.want)});
  }
}

TEST(TypeCoverageChecker, ToolThatCannotStartIsAFailure) {
  TempDir dir;
  dir.write("tsconfig.json", "{}\n");
  dir.write(kTool, "#!/bin/sh\n");
  // The file was written without execute permission, so starting it fails and the problem carries
  // the system's error text.
  fs::permissions(dir.path() / kTool, fs::perms::owner_read | fs::perms::owner_write);
  RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, CheckScope{});
  EXPECT_TRUE(result.violations.empty());
  EXPECT_EQ(problem_texts(result), std::vector<std::string>{"type-coverage failed: Permission denied"});
}

// Neither a silent exit 0 nor JSON on stdout with an error on stderr and exit 1 yields a violation
// or a problem. Only detail lines count, and a non-zero exit on its own is not a failure.
TEST(TypeCoverageChecker, OutputWithoutDetailLinesIsNoFinding) {
  for (std::string_view script :
       {"exit 0", "echo '{\"not\": \"text lines\"}'; echo 'Error: no tsconfig' >&2; exit 1"}) {
    SCOPED_TRACE(script);
    TempDir dir;
    dir.write("tsconfig.json", "{}\n");
    write_script(dir, kTool, fmt::format("#!/bin/sh\n{}\n", script));
    RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, CheckScope{});
    EXPECT_TRUE(result.violations.empty());
    EXPECT_TRUE(problem_texts(result).empty());
  }
}

TEST(TypeCoverageChecker, ReportsImplicitAnyFromTheRealTool) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("type-coverage", "tsc");
  // TIDEWALL_NODE_BIN names the directory that holds the pinned binaries, and the links below are
  // made from it.
  const fs::path bin = fs::path(TIDEWALL_NODE_BIN);
  TempDir dir;
  // The tool prints resolved paths; the repository root from git is resolved the same way.
  const fs::path root = fs::canonical(dir.path());
  dir.write("package.json", R"({"name":"demo","version":"1.0.0","private":true})"
                            "\n");
  // strict is off, so untyped parameters compile and are reported as implicit any. src/typed.ts is
  // fully typed and must give no finding.
  dir.write("tsconfig.json", R"({"compilerOptions":{"strict":false,"module":"commonjs"},"include":["src"]})"
                             "\n");
  dir.write("src/parse.ts", "export function parse(raw) {\n  const data = JSON.parse(raw);\n  return data;\n}\n");
  dir.write("src/typed.ts", "export const double = (n: number): number => n * 2;\n");
  fs::create_directories(root / "node_modules/.bin");
  fs::create_symlink(bin / "type-coverage", root / kTool);
  // The typescript package beside the binary directory is linked into node_modules so the tool can
  // resolve it from the project.
  fs::create_symlink(bin.parent_path() / "typescript", root / "node_modules/typescript");
  auto config = project_config(root);

  ASSERT_TRUE(detect(CheckerInput{config, kEnv, kDefaultSettings}).available);
  RunResult result = run(CheckerInput{config, kEnv, kDefaultSettings}, CheckScope{});
  // The streamed text is only evaluated when the expectation fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(problem_texts(result).empty()) << problem_texts(result).front();
  // Three findings, all in parse.ts: the raw parameter, data where JSON.parse assigns it, and data
  // where it is returned.
  const model::Violations want = {
      uncovered("src/parse.ts", 1, "raw", "export function parse(raw) {"),
      uncovered("src/parse.ts", 2, "data", "  const data = JSON.parse(raw);"),
      uncovered("src/parse.ts", 3, "data", "  return data;"),
  };
  EXPECT_EQ(result.violations, want);
}

}  // namespace
}  // namespace tidewall::checkers::type_coverage

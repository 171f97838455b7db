/*
 * Tests the TypeScript compiler checker. The parse tests feed compiler text straight to the
 * parsers: parse_tsc_diagnostics reads file-level errors and their indented continuations, and
 * parse_tsc_global_errors reads errors that name no file. The detect and run tests build a
 * temporary project with a shell script at node_modules/.bin/tsc in place of the compiler. run
 * passes each configured tsconfig to the script in turn. Its output becomes violations, and a
 * rejected tsconfig or an abnormal end becomes a failure for that tsconfig alone. The TscChecker
 * tests run the pinned real compiler, and the fixture tests compare fixture_json against recorded
 * output.
 */
#include "checkers/tsc.hpp"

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
#include "util/text.hpp"

namespace tidewall::checkers::tsc {
namespace {

namespace fs = std::filesystem;
using testing::json;
using testing::project_config;
using testing::TempDir;
using testing::write_script;

// Resolution text expected on every tsc violation.
constexpr std::string_view kResolution = "Fix the type error — do not suppress.";

// Builds settings that change only the tsc tsconfig list; every other setting keeps its default.
config::CheckerSettings tsconfigs(std::vector<std::string> list) { return {.tsc = {.tsconfig = std::move(list)}}; }
// The one problem text expected when the compiler is found through the search path instead of
// node_modules/.bin.
constexpr std::string_view kPathWarning = "tsc: using PATH binary (version not pinned — results may differ from CI)";

// Splits a file written by the recording script into lines, so the arguments compare as a list.
std::vector<std::string> lines_of(const TempDir& dir, std::string_view rel) {
  const std::string text = dir.read(rel);
  std::vector<std::string> out;
  for (std::string_view line : util::split_lines(text)) out.emplace_back(line);
  return out;
}

TEST(ParseTscDiagnostics, ReadsErrorLinesAndTheirContinuations) {
  struct Case {
    std::string_view name;
    std::string_view output;
    std::vector<TscDiagnostic> want;
  };
  // Parsing rules shown by the cases: an indented line joins the previous message after one space,
  // with its own leading and trailing blanks trimmed. Unindented, warning, summary and file-less
  // lines are never diagnostics. The location is the last "(line,col)", so parentheses earlier in
  // the path stay in the path. A line number past 4294967295 reads as 1.
  const Case cases[] = {
      {"one line",
       "src/a.ts(3,7): error TS2322: Type 'string' is not assignable to type 'number'.\n",
       {{"src/a.ts", 3, "TS2322", "Type 'string' is not assignable to type 'number'."}}},
      {"indented lines join the message after one space",
       "src/a.ts(6,7): error TS2345: Argument mismatch.\n"
       "  Types of parameters 's' and 'n' are incompatible.\n"
       "    Type 'number' is not assignable to type 'string'.\n"
       "src/b.ts(1,1): error TS2304: Cannot find name 'x'.\n",
       {{"src/a.ts", 6, "TS2345",
         "Argument mismatch. Types of parameters 's' and 'n' are incompatible. Type 'number' is not assignable to "
         "type 'string'."},
        {"src/b.ts", 1, "TS2304", "Cannot find name 'x'."}}},
      {"indented line before any diagnostic is ignored",
       "  stray detail\nsrc/a.ts(2,1): error TS1005: ';' expected.\n",
       {{"src/a.ts", 2, "TS1005", "';' expected."}}},
      {"continuation of an empty message gets no leading space",
       "src/a.ts(2,1): error TS1005: \n\tmore detail  \n",
       {{"src/a.ts", 2, "TS1005", "more detail"}}},
      {"blank, summary, warning and global lines are not diagnostics",
       "\nerror TS5058: The specified path does not exist: 'x'.\nsrc/a.ts(1,1): warning TS6133: unused.\n"
       "   \nFound 0 errors.\n",
       {}},
      {"an unindented line does not continue the message",
       "src/a.ts(1,2): error TS2322: first.\nType 'x' is not assignable.\n",
       {{"src/a.ts", 1, "TS2322", "first."}}},
      {"backslashes become slashes",
       "src\\lib\\a.ts(4,2): error TS2339: Property 'depth' does not exist.\n",
       {{"src/lib/a.ts", 4, "TS2339", "Property 'depth' does not exist."}}},
      {"parentheses inside the path",
       "src/(group)/a.ts(9,3): error TS2304: Cannot find name 'y'.\n",
       {{"src/(group)/a.ts", 9, "TS2304", "Cannot find name 'y'."}}},
      {"line number beyond 32 bits reads as 1",
       "src/a.ts(4294967296,1): error TS2322: big.\n",
       {{"src/a.ts", 1, "TS2322", "big."}}},
      {"largest 32-bit line number is kept",
       "src/a.ts(4294967295,1): error TS2322: big.\n",
       {{"src/a.ts", 4294967295u, "TS2322", "big."}}},
      {"carriage returns of CRLF output are dropped",
       "src/a.ts(1,2): error TS2322: one.\r\n  two.\r\nsrc/a.ts(3,4): error TS2322: three.",
       {{"src/a.ts", 1, "TS2322", "one. two."}, {"src/a.ts", 3, "TS2322", "three."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_tsc_diagnostics(c.output), c.want);
  }
}

TEST(ParseTscGlobalErrors, KeepsOnlyErrorsThatNameNoFile) {
  // Only unindented lines that start with "error TS" count. Each keeps its code and message and
  // loses its line ending, so the CRLF on the last line does not reach the result.
  constexpr std::string_view output =
      "error TS5058: The specified path does not exist: '/r/tsconfig.json'.\n"
      "src/a.ts(1,1): error TS2322: not global.\n"
      "  error TS5023: indented, so not global.\n"
      "error TS18003: No inputs were found in config file.\r\n";
  const std::vector<std::string> want = {"TS5058: The specified path does not exist: '/r/tsconfig.json'.",
                                         "TS18003: No inputs were found in config file."};
  EXPECT_EQ(parse_tsc_global_errors(output), want);
}

TEST(TscSettings, BuildInfoNameKeepsWordCharactersDotsAndDashes) {
  struct Case {
    std::string_view tsconfig, want;
  };
  // Each run of characters other than word characters, dots and dashes becomes one underscore.
  // Example: "a (b)+c//tsconfig-app.json" turns " (", ")+" and "//" into single underscores.
  // Non-ASCII letters such as those in "größe" count as word characters.
  const Case cases[] = {
      {"tsconfig.json", "tsconfig.json"},
      {"apps/web/tsconfig.json", "apps_web_tsconfig.json"},
      {"configs/ts config.json", "configs_ts_config.json"},
      {"a (b)+c//tsconfig-app.json", "a_b_c_tsconfig-app.json"},
      {"/abs/tsconfig.json", "_abs_tsconfig.json"},
      {"pakete/größe/tsconfig.json", "pakete_größe_tsconfig.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tsconfig);
    EXPECT_EQ(build_info_name(c.tsconfig), c.want);
  }
}

TEST(TscDetect, MissingTsconfigOrCompilerIsTheReason) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> files;
    bool local_tsc;
    config::CheckerSettings settings;
    std::optional<std::string> want_reason;  // absent: available
  };
  // Order of checks: every configured tsconfig must exist before the compiler is looked for, and
  // the first missing one names the reason. The default list expects tsconfig.json, while an empty
  // list needs only the compiler.
  const Case cases[] = {
      {"no tsconfig.json", {}, true, {}, "no tsconfig.json"},
      {"first missing tsconfig of the list decides",
       {"tsconfig.json"},
       true,
       tsconfigs({"tsconfig.json", "apps/tsconfig.json", "gone.json"}),
       "no apps/tsconfig.json"},
      {"tsconfig checked before the compiler", {}, false, {}, "no tsconfig.json"},
      {"no compiler anywhere", {"tsconfig.json"}, false, {}, "no tsc binary (local or PATH)"},
      {"empty list needs only the compiler", {}, true, tsconfigs({}), std::nullopt},
      {"local compiler and tsconfig", {"tsconfig.json"}, true, {}, std::nullopt},
  };
  TempDir empty_path;
  // The search path is an empty directory, so no tsc can be found outside node_modules/.bin.
  model::Environment path_env;
  path_env.searchPath = empty_path.str();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (std::string_view file : c.files) dir.write(file, "{}\n");
    if (c.local_tsc) write_script(dir, "node_modules/.bin/tsc", "#!/bin/sh\nexit 0\n");
    DetectResult got = detect(CheckerInput{project_config(dir.path()), path_env, c.settings});
    EXPECT_EQ(got.available, !c.want_reason.has_value());
    if (c.want_reason) {
      EXPECT_EQ(got.reason, c.want_reason);
    }
  }
}

// A compiler stand-in that records its arguments, one per line, in "args.txt" of the root.
constexpr std::string_view kRecordingTsc = "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\n";

TEST(TscRun, PassesTheProjectAndTheBuildInfoFile) {
  struct Case {
    std::string_view name;
    config::CheckerSettings settings;
    bool config_dir_is_a_file;
    bool incremental;
  };
  // With default settings the run is incremental. A regular file named .tidewall means the cache
  // directory cannot exist, so the run drops the two incremental flags and reports no problem.
  const Case cases[] = {
      {"incremental by default", {}, false, true},
      {"incremental false passes exactly five arguments", {.tsc = {.incremental = false}}, false, false},
      {"unusable cache directory turns incremental off", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_script(dir, "node_modules/.bin/tsc", kRecordingTsc);
    if (c.config_dir_is_a_file) dir.write(".tidewall", "not a directory\n");
    RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, c.settings}, CheckScope{});
    EXPECT_TRUE(result.violations.empty());
    EXPECT_TRUE(problem_texts(result).empty()) << problem_texts(result).front();
    // The fifth argument is the absolute tsconfig path; the script in
    // TscRun.RejectedTsconfigIsAFailureAndTheOthersStillRun reads it as $5.
    std::vector<std::string> want = {"--noEmit", "--pretty", "false", "-p", (dir.path() / "tsconfig.json").string()};
    if (c.incremental) {
      want.insert(want.end(), {"--incremental", "--tsBuildInfoFile",
                               (dir.path() / ".tidewall/cache/tsc-tsconfig.json.tsbuildinfo").string()});
      // The cache directory gets a .gitignore that ignores all of its contents.
      EXPECT_EQ(dir.read(".tidewall/cache/.gitignore"), "*\n");
    }
    EXPECT_EQ(lines_of(dir, "args.txt"), want);
  }
}

TEST(TscRun, TurnsDiagnosticsIntoViolationsWhateverTheExitStatus) {
  TempDir dir;
  const std::string long_message(200, 'm');
  dir.write("src/a.ts", "const a = 1;\r\nconst b: number = 'x';\n");
  write_script(dir, "node_modules/.bin/tsc",
               "#!/bin/sh\n"
               "echo \"src/a.ts(2,7): error TS2322: Type 'string' is not assignable to type 'number'.  \"\n"
               "echo \"src/gone.ts(1,1): error TS2304: " +
                   long_message +
                   "\"\n"
                   "echo 'Found 2 errors.'\n"
                   "exit 2\n");
  // The script exits 2 and prints two diagnostics plus a summary. A non-zero exit is not a
  // failure, so no problem is expected.
  RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, kDefaultSettings}, CheckScope{});
  EXPECT_TRUE(problem_texts(result).empty()) << problem_texts(result).front();
  // Worked results: the trailing spaces after the first message are trimmed. src/gone.ts does not
  // exist, so its source line is empty. The 200-character message is cut to 90 characters by
  // truncate_message.
  const model::Violations want = {
      {"tsc-TS2322", "high", "types", "src/a.ts", "const b: number = 'x';",
       "Type 'string' is not assignable to type 'number'.", std::string(kResolution), "checker:tsc", 2},
      {"tsc-TS2304", "high", "types", "src/gone.ts", "", std::string(90, 'm'), std::string(kResolution), "checker:tsc",
       1},
  };
  EXPECT_EQ(result.violations, want);
}

TEST(TscRun, RejectedTsconfigIsAFailureAndTheOthersStillRun) {
  TempDir dir;
  // $5 is the tsconfig path (see TscRun.PassesTheProjectAndTheBuildInfoFile), so only broken.json
  // gets the file-less error TS5024. The other tsconfig gets a normal diagnostic. Both runs exit
  // 2.
  write_script(dir, "node_modules/.bin/tsc", R"(#!/bin/sh
case "$5" in
  */broken.json) echo "error TS5024: Compiler option 'strict' requires a value of type boolean." ;;
  *) echo "src/a.ts(1,1): error TS2304: Cannot find name 'x'." ;;
esac
exit 2
)");
  RunResult result =
      run(CheckerInput{project_config(dir.path()), kEnv, tsconfigs({"broken.json", "tsconfig.json"})}, CheckScope{});
  // The global error becomes one failure named after its tsconfig, and running broken.json first
  // does not stop tsconfig.json from producing its violation.
  EXPECT_EQ(
      problem_texts(result),
      std::vector<std::string>{"tsc(broken.json) failed: TS5024: Compiler option 'strict' requires a value of type "
                               "boolean."});
  ASSERT_EQ(result.violations.size(), 1u);
  EXPECT_EQ(result.violations[0].ruleId, "tsc-TS2304");
}

// Failures the real compiler does not show on demand, played by a small script in its place.
TEST(TscRun, CompilerThatDoesNotFinishIsAFailurePerTsconfig) {
  struct Case {
    std::string_view name;
    std::string_view script;
    config::CheckerSettings settings;
    std::string want;
    bool executable = true;
  };
  // Diagnostics printed before a kill are discarded, so the first case yields no violation. The
  // second script is never made executable, so starting it fails with the system's permission
  // error, and the failure names the configured tsconfig.
  const Case cases[] = {
      {"killed by a signal after printing",
       "echo \"src/a.ts(1,1): error TS2304: x.\"\nkill -9 $$",
       {},
       "tsc(tsconfig.json) failed: killed by signal 9"},
      {"cannot be started", "exit 0", tsconfigs({"apps/tsconfig.json"}),
       "tsc(apps/tsconfig.json) failed: Permission denied", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("node_modules/.bin/tsc", "#!/bin/sh\n" + std::string(c.script) + "\n");
    if (c.executable) fs::permissions(dir.path() / "node_modules/.bin/tsc", fs::perms::owner_all);
    RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, c.settings}, CheckScope{});
    EXPECT_TRUE(result.violations.empty());
    EXPECT_EQ(problem_texts(result), std::vector<std::string>{c.want});
  }
}

TEST(TscRun, CompilerFromTheSearchPathWarnsOnce) {
  TempDir dir;
  TempDir bin;
  // The script answers "--version" and otherwise prints one diagnostic.
  write_script(bin, "tsc", R"(#!/bin/sh
[ "$1" = --version ] && { echo "Version 5.9.3"; exit 0; }
echo "src/a.ts(1,1): error TS2304: Cannot find name 'x'."
)");
  model::Environment path_env;
  path_env.searchPath = bin.str() + ":/usr/bin:/bin";
  RunResult result =
      run(CheckerInput{project_config(dir.path()), path_env, tsconfigs({"a.json", "b.json"})}, CheckScope{});
  // Two tsconfigs mean two runs and two violations, but the path warning appears once.
  EXPECT_EQ(problem_texts(result), std::vector<std::string>{std::string(kPathWarning)});
  EXPECT_EQ(result.violations.size(), 2u);
}

TEST(TscRun, NoCompilerGivesAnEmptyResult) {
  TempDir dir;
  TempDir empty_path;
  model::Environment path_env;
  path_env.searchPath = empty_path.str();
  // detect would report the compiler as unavailable here; run on its own still returns nothing and
  // reports no problem.
  RunResult result = run(CheckerInput{project_config(dir.path()), path_env, kDefaultSettings}, CheckScope{});
  EXPECT_TRUE(result.violations.empty());
  EXPECT_TRUE(problem_texts(result).empty());
}

TEST(TscChecker, ReportsTheSeededTypeErrorFromTheRealCompiler) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("tsc");
  const fs::path node_bin(TIDEWALL_NODE_BIN);
  TempDir dir;
  dir.write("tsconfig.json", R"({"compilerOptions":{"strict":true,"module":"commonjs"},"include":["src"]})"
                             "\n");
  dir.write("src/total.ts",
            "export function total(prices: number[]): number {\n"
            "  const sum: number = prices.join('+');\n"
            "  return sum;\n"
            "}\n");
  dir.write("src/ok.ts", "export const ok = 1;\n");
  fs::create_directories(dir.path() / "node_modules/.bin");
  // Links the pinned compiler and its package into the project, as a local install would.
  fs::create_symlink(node_bin / "tsc", dir.path() / "node_modules/.bin/tsc");
  fs::create_directory_symlink(node_bin.parent_path() / "typescript", dir.path() / "node_modules/typescript");
  auto config = project_config(dir.path());

  ASSERT_TRUE(detect(CheckerInput{config, kEnv, kDefaultSettings}).available);
  const model::Violations want = {
      {"tsc-TS2322", "high", "types", "src/total.ts", "  const sum: number = prices.join('+');",
       "Type 'string' is not assignable to type 'number'.", std::string(kResolution), "checker:tsc", 2},
  };
  RunResult first = run(CheckerInput{config, kEnv, kDefaultSettings}, CheckScope{});
  EXPECT_TRUE(problem_texts(first).empty()) << problem_texts(first).front();
  EXPECT_EQ(first.violations, want);
  // The first run leaves a build-info file, so the second run takes the incremental path.
  EXPECT_TRUE(util::path_exists(dir.path() / ".tidewall/cache/tsc-tsconfig.json.tsbuildinfo"));

  // The second run starts from the build-info file and must still report the unchanged error.
  RunResult second = run(CheckerInput{config, kEnv, kDefaultSettings}, CheckScope{});
  EXPECT_TRUE(problem_texts(second).empty()) << problem_texts(second).front();
  EXPECT_EQ(second.violations, want);
}

TEST(TscChecker, RealCompilerRejectingItsTsconfigIsAFailure) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("tsc");
  const fs::path node_bin(TIDEWALL_NODE_BIN);
  TempDir dir;
  // The project includes "src" but has no such directory, so the compiler reports no inputs as a
  // file-less error. Incremental is off, so no cache file is involved.
  dir.write("tsconfig.json", R"({"compilerOptions":{"strict":true},"include":["src"]})"
                             "\n");
  fs::create_directories(dir.path() / "node_modules/.bin");
  fs::create_symlink(node_bin / "tsc", dir.path() / "node_modules/.bin/tsc");
  const config::CheckerSettings settings{.tsc = {.incremental = false}};
  RunResult result = run(CheckerInput{project_config(dir.path()), kEnv, settings}, CheckScope{});
  EXPECT_TRUE(result.violations.empty());
  ASSERT_EQ(problem_texts(result).size(), 1u);
  EXPECT_TRUE(problem_texts(result)[0].starts_with("tsc(tsconfig.json) failed: TS18003: No inputs were found"))
      << problem_texts(result)[0];
}

TEST(TscFixture, RecordedOutputGivesTheRecordedDiagnostics) {
  const fs::path dir = fs::path(TIDEWALL_SOURCE_DIR) / "rules/baseline/fixtures/checker-outputs";
  auto input = util::read_file(dir / "tsc.txt");
  auto expected = util::read_file(dir / "tsc.expected.json");
  ASSERT_TRUE(input) << input.error().text();
  ASSERT_TRUE(expected) << expected.error().text();
  // fixture_json turns the recorded compiler text into compact JSON. The expected file is parsed
  // and re-serialised compactly, so formatting differences in it do not matter.
  auto got = fixture_json(*input);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, util::to_compact(json(*expected)));
}

TEST(TscFixture, KeepsTheWholeMessageUntrimmed) {
  const std::string message = std::string(200, 'x') + "  ";
  // Unlike run, fixture_json keeps the 200-character message and its two trailing spaces.
  auto got = fixture_json("src/a.ts(5,1): error TS1005: " + message + "\n");
  ASSERT_TRUE(got) << got.error();
  nlohmann::json want =
      nlohmann::json::array({{{"file", "src/a.ts"}, {"line", 5}, {"code", "TS1005"}, {"message", message}}});
  EXPECT_EQ(*got, util::to_compact(want));
}

}  // namespace
}  // namespace tidewall::checkers::tsc

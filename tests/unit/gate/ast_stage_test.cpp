// The AST stage with the real ast-grep over the shipped rules, and with a small stand-in
// script where a failure of the tool has to be shown (garbage output, error text, no binary).
#include "gate/ast_stage.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/pinned_tools.hpp"
#include "support/temp_repo.hpp"
#include "util/fs.hpp"

namespace tidewall::gate {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Root of the source tree, fixed at build time. The shipped rule directories and fixtures are read
// from below it.
const std::string kSource = TIDEWALL_SOURCE_DIR;

// Programs are found on the test process's own search path unless a test gives one.
const model::Environment kProcessEnv{};

// Files that ast-grep reads itself (absent: the configured roots).
AstTargets on_disk(std::optional<std::vector<std::string>> files) { return AstTargets{std::move(files), {}}; }

// An environment whose only set field is the search path, so program lookup sees only that
// directory list. Every other field keeps its default.
model::Environment only_path(std::string search_path) {
  model::Environment env;
  env.searchPath = std::move(search_path);
  return env;
}
// The exact warnings the lookup tests compare against. One is given when no ast-grep is found at
// all. The other is given when ast-grep comes from the search path rather than the repository's
// node_modules/.bin.
const std::string kNotFound = "ast-grep binary not found (npm i -g @ast-grep/cli) — bucket-B rules SKIPPED";
const std::string kPathBinary = "ast-grep: using PATH binary (version not pinned — results may differ from CI)";

// Maps each UX rule id to the severity it should report. A UX id absent from the map keeps that
// rule silent, as the mapping test below shows.
std::map<std::string, std::string> all_ux_enabled() {
  return {{"ux-div-onclick", "high"},
          {"ux-anchor-no-href", "high"},
          {"ux-img-no-alt", "high"},
          {"ux-button-no-type", "high"},
          {"ux-img-no-dimensions", "high"},
          {"ux-media-no-dimensions", "high"},
          {"ux-async-onclick-no-disable", "high"},
          {"ux-modal-no-close", "medium"}};
}

// A minimal configuration rooted at the temporary repository, with the single root src and a
// configuration directory .tidewall inside it. The given rule directories may be missing or empty,
// and the tests rely on both cases.
config::ResolvedConfig config_for(const TempDir& repo, std::vector<std::string> rule_dirs) {
  config::ResolvedConfig config;
  config.repoRoot = repo.str();
  config.configDir = repo.str() + "/.tidewall";
  config.roots = {"src"};
  config.rootDirs = {repo.str() + "/src"};
  config.astRuleDirs = std::move(rule_dirs);
  return config;
}

// Links the pinned ast-grep into the repository's node_modules/.bin. From there the stage uses it
// without the search-path warning, so the shipped rules run against the real tool.
void link_real_ast_grep(const TempDir& repo) {
  fs::path source = fs::canonical(fs::path(TIDEWALL_NODE_BIN) / "ast-grep");
  fs::create_directories(repo.path() / "node_modules/.bin");
  fs::create_symlink(source, repo.path() / "node_modules/.bin/ast-grep");
}

// Sets the mode to 0755 (owner read, write and execute; everyone else read and execute). The test
// stops if chmod fails.
void make_executable(const fs::path& path) { ASSERT_EQ(::chmod(path.c_str(), 0755), 0); }

// A stand-in ast-grep: records its arguments, working directory and generated project file,
// then prints canned output. It uses only absolute programs, so it works with any PATH.
struct StandIn {
  TempDir box;  // outside the repository: canned output and the record of the call

  // Writes a shell script at where. --version answers at once, so a probe passes. Any other call
  // saves each argument on its own line, the physical working directory, and a copy of the project
  // file. It then prints the canned out to stdout and err to stderr and exits with status.
  void install(const fs::path& where, std::string_view out, std::string_view err, int status = 0) const {
    box.write("out", out);
    box.write("err", err);
    std::string script = "#!/bin/sh\n";
    script += "if [ \"$1\" = --version ]; then echo 'ast-grep 0.0.0'; exit 0; fi\n";
    script += "printf '%s\\n' \"$@\" > " + box.str() + "/args\n";
    script += "pwd -P > " + box.str() + "/cwd\n";
    script += "/bin/cat \"$3\" > " + box.str() + "/sgconfig\n";
    script += "/bin/cat " + box.str() + "/out\n";
    script += "/bin/cat " + box.str() + "/err >&2\n";
    script += "exit " + std::to_string(status) + "\n";
    fs::create_directories(where.parent_path());
    auto ok = util::write_file_atomic(where, script, 0755);
    ASSERT_TRUE(ok) << ok.error().text();
    make_executable(where);
  }
  // The args file exists only after a call other than the probe, so its presence tells whether a
  // scan ran.
  bool called() const { return box.exists("args"); }
  std::string args() const { return box.read("args"); }
};

// Builds the Violation that a converted match should equal, with the engine fixed to "ast". The
// arguments are, in order: rule id, severity, category, file, snippet line, trimmed message,
// resolution and the one-based line.
model::Violation ast_violation(std::string rule, std::string severity, std::string category, std::string file,
                               std::string snippet, std::string message, std::string resolution, uint32_t line) {
  return model::Violation{std::move(rule),
                          std::move(severity),
                          std::move(category),
                          std::move(file),
                          std::move(snippet),
                          std::move(message),
                          std::move(resolution),
                          "ast",
                          line};
}

// Every shipped rule fires on the fixture files, as the self-test will ask of it.
TEST(AstStage, ShippedRulesFireOnTheFixtures) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("ast-grep");
  TempDir repo;
  link_real_ast_grep(repo);
  auto config = config_for(repo, {kSource + "/rules/baseline/ast", kSource + "/rules/ux/ast"});
  config.uxAstSeverity = all_ux_enabled();
  const std::string fixtures = kSource + "/rules/baseline/fixtures";

  AstStageResult result =
      run_ast_rules(config, kProcessEnv, on_disk(std::vector<std::string>{fixtures}), AstOptions{.allFiles = true});
  ASSERT_TRUE(result.ran);
  EXPECT_EQ(result.warnings, std::vector<std::string>{});

  struct Case {
    const char* rule;
    const char* file;
    uint32_t line;
    const char* severity;
  };
  const Case cases[] = {
      {"tidewall-canary", "ast-rules.ts", 4, "low"},
      {"empty-catch-swallow", "ast-rules.ts", 9, "high"},
      {"empty-catch-swallow", "ast-rules.ts", 12, "high"},
      {"throw-not-implemented", "ast-rules.ts", 17, "high"},
      {"async-promise-executor", "ast-rules.ts", 21, "high"},
      {"empty-catch-swallow-tsx", "ast-rules.tsx", 7, "high"},
      {"throw-not-implemented-tsx", "ast-rules.tsx", 8, "high"},
      {"async-promise-executor-tsx", "ast-rules.tsx", 9, "high"},
      {"ux-div-onclick", "ast-rules.tsx", 12, "high"},
      {"ux-anchor-no-href", "ast-rules.tsx", 13, "high"},
      {"ux-img-no-alt", "ast-rules.tsx", 14, "high"},
      {"ux-img-no-dimensions", "ast-rules.tsx", 14, "high"},
      {"ux-button-no-type", "ast-rules.tsx", 15, "high"},
      {"ux-async-onclick-no-disable", "ast-rules.tsx", 16, "high"},
      {"ux-media-no-dimensions", "ast-rules.tsx", 17, "high"},
      {"ux-modal-no-close", "ast-rules.tsx", 18, "medium"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    auto it = std::find_if(result.violations.begin(), result.violations.end(), [&](const model::Violation& v) {
      // A finding names its file as the given directory path joined with the file's name below it,
      // so the match joins fixtures and the case's file.
      return v.ruleId == c.rule && v.file == fixtures + "/" + c.file && v.line == c.line;
    });
    ASSERT_NE(it, result.violations.end());
    EXPECT_EQ(it->severity, c.severity);
    EXPECT_EQ(it->engine, "ast");
    EXPECT_FALSE(it->category.empty());
    EXPECT_FALSE(it->resolution.empty()) << "the note carries the fix";
  }
  // Each case found one violation, so equal counts mean no finding beyond those expected.
  EXPECT_EQ(result.violations.size(), std::size(cases)) << "a rule fired where the fixtures do not expect it";
}

// Code that looks like each rule's target but is fine: no shipped rule may fire on it.
TEST(AstStage, ShippedRulesStaySilentOnNearMisses) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("ast-grep");
  struct Case {
    const char* name;
    const char* file;
    const char* code;
  };
  const Case cases[] = {
      {"canary name in a comment and a lookalike call", "src/canary.ts",
       "// __tidewall_canary__()\ntidewall_canary();\n"},
      {"catch that logs", "src/catch.ts", "try { run(); } catch (err) { console.error(err); }\n"},
      {"promise catch that reports", "src/then.ts", "fetch('/x').catch((e) => { report(e); });\n"},
      {"ordinary error message", "src/throw.ts", "throw new Error('not found');\n"},
      {"synchronous promise executor", "src/promise.ts", "const p = new Promise((resolve) => resolve(1));\n"},
      {"catch that rethrows in tsx", "src/catch.tsx", "try { run(); } catch (e) { throw e; }\n"},
      {"div with a role", "src/div.tsx", "const a = <div role=\"button\" onClick={go}>x</div>;\n"},
      {"anchor with href", "src/a.tsx", "const a = <a href=\"/more\">More</a>;\n"},
      {"anchor with spread props", "src/a2.tsx", "const a = <a {...rest}>More</a>;\n"},
      {"image with alt and size", "src/img.tsx", "const a = <img src=\"/x.png\" alt=\"\" width={1} height={1} />;\n"},
      {"button with type", "src/button.tsx", "const a = <button type=\"button\" onClick={go}>Go</button>;\n"},
      {"async button that disables itself", "src/pay.tsx",
       "const a = <button type=\"button\" disabled={busy} onClick={async () => { await pay(); }}>Pay</button>;\n"},
      {"video with size", "src/video.tsx", "const a = <video src=\"/v.mp4\" width={640} height={360} />;\n"},
      {"dialog with a close button", "src/dialog.tsx",
       "const a = <dialog open><p>Hi</p><button type=\"button\">Close</button></dialog>;\n"},
      {"dialog closed by onCancel", "src/dialog2.tsx", "const a = <dialog onCancel={close}><p>Hi</p></dialog>;\n"},
  };
  TempDir repo;
  link_real_ast_grep(repo);
  // All near-miss files go to a single scan, and afterwards no violation may name any of them.
  std::vector<std::string> files;
  for (const Case& c : cases) {
    repo.write(c.file, c.code);
    files.emplace_back(c.file);
  }
  auto config = config_for(repo, {kSource + "/rules/baseline/ast", kSource + "/rules/ux/ast"});
  config.uxAstSeverity = all_ux_enabled();

  AstStageResult result = run_ast_rules(config, kProcessEnv, on_disk(files), AstOptions{});
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.warnings, std::vector<std::string>{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A finding that names this file fails the case and prints the rule and snippet that fired.
    for (const model::Violation& v : result.violations) EXPECT_NE(v.file, c.file) << v.ruleId << ": " << v.snippet;
  }
}

// The UX rules sit in the scanned directory whatever the configuration says; the mapping
// decides which of them speak and how loudly, and astDisable silences any rule.
TEST(AstStage, UxMappingAndAstDisableFilterTheFindings) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("ast-grep");
  TempDir repo;
  link_real_ast_grep(repo);
  // One page holding a div with onClick, a dialog with no close, and an empty catch. This lets the
  // baseline tsx rule and two UX rules fire on the same file.
  repo.write("src/page.tsx",
             "export const Page = () => (\n"
             "  <main>\n"
             "    <div onClick={go}>Go</div>\n"
             "    <dialog open><p>Saved.</p></dialog>\n"
             "  </main>\n"
             ");\n"
             "try { go(); } catch {}\n");

  struct Case {
    const char* name;
    std::map<std::string, std::string> ux;
    std::set<std::string> disable;
    std::vector<std::pair<std::string, std::string>> want;  // rule id, severity
  };
  // The empty catch stays reported at high whatever the UX mapping says; only astDisable removes
  // it. An empty mapping silences every UX rule.
  const Case cases[] = {
      {"no sub-module enabled", {}, {}, {{"empty-catch-swallow-tsx", "high"}}},
      {"a11y enabled at its default",
       {{"ux-div-onclick", "high"}},
       {},
       {{"ux-div-onclick", "high"}, {"empty-catch-swallow-tsx", "high"}}},
      {"sub-module severities replace the rule's own",
       {{"ux-div-onclick", "critical"}, {"ux-modal-no-close", "low"}},
       {},
       {{"ux-div-onclick", "critical"}, {"ux-modal-no-close", "low"}, {"empty-catch-swallow-tsx", "high"}}},
      {"astDisable wins over an enabled sub-module",
       {{"ux-div-onclick", "high"}, {"ux-modal-no-close", "medium"}},
       {"ux-div-onclick", "empty-catch-swallow-tsx"},
       {{"ux-modal-no-close", "medium"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = config_for(repo, {kSource + "/rules/baseline/ast", kSource + "/rules/ux/ast"});
    config.uxAstSeverity = c.ux;
    config.astDisable = c.disable;
    AstStageResult result =
        run_ast_rules(config, kProcessEnv, on_disk(std::vector<std::string>{"src/page.tsx"}), AstOptions{});
    EXPECT_EQ(result.warnings, std::vector<std::string>{});
    std::vector<std::pair<std::string, std::string>> got;
    for (const model::Violation& v : result.violations) got.emplace_back(v.ruleId, v.severity);
    // Both sides are sorted because the test compares which findings came, not their order.
    std::sort(got.begin(), got.end());
    std::vector<std::pair<std::string, std::string>> want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

// The full scope hands the roots to ast-grep as written; their findings name the file below.
TEST(AstStage, FullScopeScansTheRoots) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("ast-grep");
  TempDir repo;
  link_real_ast_grep(repo);
  repo.write("src/deep/a.ts", "export function f() {\n  throw new Error('not implemented yet');\n}\n");
  repo.write("lib/b.ts", "throw new Error('not implemented');\n");
  auto config = config_for(repo, {kSource + "/rules/baseline/ast"});

  // std::nullopt means no file list, so ast-grep is given the configured roots. lib/b.ts lies
  // outside them and is not reported, although its code matches the rule.
  AstStageResult result = run_ast_rules(config, kProcessEnv, on_disk(std::nullopt), AstOptions{});
  EXPECT_EQ(result.warnings, std::vector<std::string>{});
  ASSERT_EQ(result.violations.size(), 1u);
  EXPECT_EQ(result.violations[0],
            ast_violation("throw-not-implemented", "high", "convention", "src/deep/a.ts",
                          "  throw new Error('not implemented yet');", "throw new Error('not implemented yet');",
                          "Implement the behaviour now, or remove the entry point until it exists.", 2));
}

// Directory names are the user's: YAML comment and mapping signs in them must not change
// which directory ast-grep reads.
TEST(AstStage, RuleDirectoryWithYamlSignsInItsName) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("ast-grep");
  TempDir repo;
  link_real_ast_grep(repo);
  // A directory name with an apostrophe, a hash and a colon followed by a space. YAML would read
  // these as quoting, a comment or a mapping if the name were written unquoted into the project
  // file.
  repo.write("it's #1: rules/canary.yml",
             "id: canary\nlanguage: TypeScript\nseverity: error\nrule:\n  pattern: canary()\n");
  repo.write("src/a.ts", "canary();\n");
  auto config = config_for(repo, {repo.str() + "/it's #1: rules"});

  AstStageResult result =
      run_ast_rules(config, kProcessEnv, on_disk(std::vector<std::string>{"src/a.ts"}), AstOptions{});
  EXPECT_EQ(result.warnings, std::vector<std::string>{});
  ASSERT_EQ(result.violations.size(), 1u);
  EXPECT_EQ(result.violations[0].ruleId, "canary");
}

// More paths than one argument list can hold (here a few hundred paths near the longest a path
// can be, together beyond the system's limit): ast-grep is handed them in batches, one after the
// other, and the findings keep the order of the file list.
TEST(AstStage, PathsBeyondOneArgumentListAreScannedInBatches) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("ast-grep");
  // _SC_ARG_MAX bounds the size of exec's arguments and environment together. Above 8 MiB the test
  // would need too many files to pass it, so it skips.
  long arg_max = ::sysconf(_SC_ARG_MAX);
  if (arg_max <= 0 || arg_max > (long{8} << 20)) GTEST_SKIP() << "argument limit too large to reach cheaply";
  TempDir repo;
  link_real_ast_grep(repo);
  repo.write("rules/canary.yml", "id: canary\nlanguage: TypeScript\nseverity: error\nrule:\n  pattern: canary()\n");
  std::string deep = "src";
  // Fifteen segments of 240 letters each give a directory path of 3 + 15 × 241 = 3618 bytes.
  for (int i = 0; i < 15; ++i) deep += "/" + std::string(240, static_cast<char>('a' + i));
  fs::create_directories(repo.path() / deep);
  // Enough paths to pass arg_max together. For example, with an arg_max of 2097152, 2097152 / 3618
  // = 579, plus 64, gives 643 files, each path longer than deep.
  const size_t count = static_cast<size_t>(arg_max) / deep.size() + 64;
  std::vector<std::string> files;
  for (size_t i = 0; i < count; ++i) {
    files.push_back(deep + "/f" + std::to_string(i) + ".ts");
    // Only the first and last files match. Since all the paths together exceed one argument list,
    // those two land in different batches, so the order check spans batches.
    std::ofstream(repo.path() / files.back()) << (i == 0 || i + 1 == count ? "canary();\n" : "ok();\n");
  }
  auto config = config_for(repo, {repo.str() + "/rules"});

  AstStageResult result = run_ast_rules(config, kProcessEnv, on_disk(files), AstOptions{});
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.warnings, std::vector<std::string>{});
  ASSERT_EQ(result.violations.size(), 2u);
  EXPECT_EQ(result.violations[0].file, files.front());
  EXPECT_EQ(result.violations[1].file, files.back());
}

TEST(AstStage, CallsTheToolWithTheGeneratedProjectFile) {
  TempDir repo;
  StandIn tool;
  tool.install(repo.path() / "node_modules/.bin/ast-grep", "[]", "");
  repo.write("src/a.ts", "a\n");
  repo.write("src/b.tsx", "b\n");
  repo.write("src/c.js", "d\n");
  repo.write("rules/baseline/ast/x.yml", "id: x\n");
  TempDir project_rules;
  // Three rule directories: one that holds a rule, one that does not exist and one that is empty.
  // The expected project file keeps the empty one and leaves out the missing one.
  auto config = config_for(repo, {repo.str() + "/rules/baseline/ast", repo.str() + "/nowhere", project_rules.str()});

  // The c.js path is dropped for its extension and gone.ts because it does not exist. The two
  // remaining paths keep their given order.
  AstStageResult result = run_ast_rules(
      config, kProcessEnv, on_disk(std::vector<std::string>{"src/a.ts", "src/c.js", "src/gone.ts", "src/b.tsx"}),
      AstOptions{});
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.warnings, std::vector<std::string>{});

  std::string args = tool.args();
  const std::string prefix = "scan\n--config\n";
  ASSERT_TRUE(args.starts_with(prefix)) << args;
  // The project file's path is the argument right after --config, that is, the text between the
  // prefix and the next line feed.
  std::string sgconfig = args.substr(prefix.size(), args.find('\n', prefix.size()) - prefix.size());
  EXPECT_TRUE(fs::path(sgconfig).filename().string().starts_with("tidewall-sg-")) << sgconfig;
  EXPECT_TRUE(fs::path(sgconfig).filename().string().ends_with(".yml")) << sgconfig;
  EXPECT_EQ(args, prefix + sgconfig + "\n--json\nsrc/a.ts\nsrc/b.tsx\n") << "only existing .ts/.tsx files";
  // The scratch project file is named tidewall-sg-*.yml and is gone once run_ast_rules returns.
  EXPECT_FALSE(util::path_exists(sgconfig)) << "the scratch project file is removed";
  EXPECT_EQ(tool.box.read("sgconfig"),
            "ruleDirs:\n  - " + repo.str() + "/rules/baseline/ast\n  - " + project_rules.str() + "\n");
  // ast-grep runs from the repository's real directory. pwd -P prints it with links resolved, so
  // the expected value is canonicalised too.
  EXPECT_EQ(tool.box.read("cwd"), fs::canonical(repo.path()).string() + "\n");
}

// A path that begins with "-" must reach ast-grep as a path, not as an option, and its
// findings must name the path as the gate knows it.
TEST(AstStage, DashPathIsNotReadAsAnOption) {
  TempDir repo;
  StandIn tool;
  tool.install(repo.path() / "node_modules/.bin/ast-grep",
               R"([{"ruleId":"r","severity":"error","file":"./-x.ts","lines":"x","range":{"start":{"line":0}}}])", "");
  repo.write("-x.ts", "x\n");
  repo.write("rules/baseline/ast/r.yml", "id: r\n");
  auto config = config_for(repo, {repo.str() + "/rules/baseline/ast"});

  AstStageResult result = run_ast_rules(config, kProcessEnv, on_disk(std::vector<std::string>{"-x.ts"}), AstOptions{});
  // The path reaches ast-grep with a ./ prefix, so it cannot be parsed as an option.
  EXPECT_TRUE(tool.args().ends_with("--json\n./-x.ts\n")) << tool.args();
  ASSERT_EQ(result.violations.size(), 1u);
  // The ./ is removed again, so the violation names the path as the gate knows it.
  EXPECT_EQ(result.violations[0].file, "-x.ts");
}

// How each member of a match becomes part of a violation, and what a missing or odd member
// gives instead.
TEST(AstStage, ConvertsMatchesIntoViolations) {
  struct Case {
    const char* name;
    std::string out;
    std::vector<model::Violation> want;
    std::vector<std::string> warnings;
  };
  // After trimming, "const s = '" and the 78 x's make 89 characters, so the ninetieth character is
  // the first é. The cut keeps that é whole as its two bytes.
  const std::string long_line = "  const s = '" + std::string(78, 'x') + "ééé';";
  // Rules the cases pin: error maps to high, while warning, hint and a missing severity give
  // medium unless a note object overrides them. The category defaults to convention. The line is
  // start.line + 1, and becomes 1 when start.line is missing, negative or fractional. A non-string
  // ruleId becomes unknown, while an empty one stays empty. The snippet is the first line of lines
  // with its \r kept, and the message is that line trimmed.
  const Case cases[] = {
      {"note object overrides severity, category and resolution",
       R"([{"ruleId":"r1","severity":"warning","message":"m","file":"src/a.ts","lines":"  bad();  \n  more();",)"
       R"("note":"{\"severity\":\"critical\",\"category\":\"security\",\"resolution\":\"fix it\"}",)"
       R"("range":{"start":{"line":0,"column":2}}}])",
       {ast_violation("r1", "critical", "security", "src/a.ts", "  bad();  ", "bad();", "fix it", 1)},
       {}},
      {"without a note: error means high, message is the resolution",
       R"([{"ruleId":"r2","severity":"error","message":"do this","file":"src/a.ts","lines":"x","range":{"start":{"line":41}}},)"
       R"( {"ruleId":"r3","severity":"hint","message":"do that","file":"src/b.ts","lines":"y\r\nz","note":""}])",
       {ast_violation("r2", "high", "convention", "src/a.ts", "x", "x", "do this", 42),
        ast_violation("r3", "medium", "convention", "src/b.ts", "y\r", "y", "do that", 1)},
       {}},
      {"a note that is JSON but no object changes nothing",
       R"([{"ruleId":"r4","severity":"error","message":"m","note":"42","lines":"q"}])",
       {ast_violation("r4", "high", "convention", "", "q", "q", "m", 1)},
       {}},
      {"an invalid note is reported and ignored",
       R"([{"ruleId":"r5","severity":"error","message":"m","note":"{severity: high","lines":"q"}])",
       {ast_violation("r5", "high", "convention", "", "q", "q", "m", 1)},
       {"rule r5: note is not valid JSON"}},
      {"missing members and non-object elements",
       R"([1, "text", null, {"ruleId":7,"range":{"start":{"line":-3}}}, {"ruleId":"","range":{"start":{"line":2.5}}}])",
       {ast_violation("unknown", "medium", "convention", "", "", "", "", 1),
        ast_violation("", "medium", "convention", "", "", "", "", 1)},
       {}},
      {"long lines are cut to ninety characters, never inside one",
       R"([{"ruleId":"r6","note":"{\"resolution\":7}","lines":")" + long_line + R"("}])",
       {ast_violation("r6", "medium", "convention", "", long_line, long_line.substr(2, 89) + "é", "", 1)},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir repo;
    StandIn tool;
    // The tool exits with status 1 here and ran stays true, so a nonzero exit alone is not a
    // failure.
    tool.install(repo.path() / "node_modules/.bin/ast-grep", c.out, "", 1);
    repo.write("src/a.ts", "x\n");
    repo.write("rules/baseline/ast/r.yml", "id: r\n");
    auto config = config_for(repo, {repo.str() + "/rules/baseline/ast"});
    AstStageResult result =
        run_ast_rules(config, kProcessEnv, on_disk(std::vector<std::string>{"src/a.ts"}), AstOptions{});
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.violations, c.want);
    EXPECT_EQ(result.warnings, c.warnings);
  }
}

// Whatever ast-grep prints, the stage ends with warnings and never throws or blocks.
TEST(AstStage, BadToolOutputBecomesAWarning) {
  // One valid match, used where stderr text is tested beside good output.
  const std::string match = R"([{"ruleId":"r","severity":"error","lines":"x"}])";
  struct Case {
    const char* name;
    std::string out, err;
    size_t violations;
    std::vector<std::string> warnings;  // a trailing "*" matches any rest
  };
  // stderr that mentions error, in any of the cases shown, becomes a warning, except ast-grep's
  // own "error(s) found in code" summary. The text after "ast-grep stderr: " is cut to 500
  // characters, which here is "error " plus 494 e's.
  const Case cases[] = {
      {"not JSON", "Killed", "", 0, {"ast-grep JSON parse error: *"}},
      {"empty output", "", "", 0, {"ast-grep JSON parse error: *"}},
      {"not an array", R"({"ruleId":"r"})", "", 0, {"ast-grep output was not an array"}},
      {"error text on stderr",
       match,
       "ERROR: cannot parse rule x.yml\n",
       1,
       {"ast-grep stderr: ERROR: cannot parse rule x.yml\n"}},
      {"its own summary of error matches is not a failure", match, "Error: 1 error(s) found in code.\n", 1, {}},
      {"a stderr note without error", match, "warning: slow file\n", 1, {}},
      {"long stderr is cut to 500 characters",
       "[]",
       "error " + std::string(600, 'e'),
       0,
       {"ast-grep stderr: error " + std::string(494, 'e')}},
      {"invalid UTF-8 on stderr is replaced", "[]", "error \xff\n", 0, {"ast-grep stderr: error \xEF\xBF\xBD\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir repo;
    StandIn tool;
    // Exit status 2 with every output, and ran must still be true.
    tool.install(repo.path() / "node_modules/.bin/ast-grep", c.out, c.err, 2);
    repo.write("src/a.ts", "x\n");
    repo.write("rules/baseline/ast/r.yml", "id: r\n");
    auto config = config_for(repo, {repo.str() + "/rules/baseline/ast"});
    AstStageResult result =
        run_ast_rules(config, kProcessEnv, on_disk(std::vector<std::string>{"src/a.ts"}), AstOptions{});
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.violations.size(), c.violations);
    ASSERT_EQ(result.warnings.size(), c.warnings.size());
    for (size_t i = 0; i < c.warnings.size(); ++i) {
      const std::string& want = c.warnings[i];
      if (want.ends_with("*")) {
        EXPECT_TRUE(result.warnings[i].starts_with(want.substr(0, want.size() - 1))) << result.warnings[i];
        // A JSON parse warning must carry a position, so its variable rest is only checked for "
        // at line ".
        EXPECT_TRUE(result.warnings[i].find(" at line ") != std::string::npos) << result.warnings[i];
      } else {
        EXPECT_EQ(result.warnings[i], want);
      }
    }
  }
}

// The fixture holds one rule, a .ts and a .js source, and an empty directory that serves as a
// search path holding no ast-grep unless a test installs one there.
class AstStageLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write("rules/baseline/ast/r.yml", "id: r\n");
    repo.write("src/a.ts", "x\n");
    repo.write("src/a.js", "x\n");
  }
  config::ResolvedConfig config() const { return config_for(repo, {repo.str() + "/rules/baseline/ast"}); }

  TempDir repo;
  TempDir empty_path;
};

TEST_F(AstStageLookup, MissingToolGivesExactlyOneWarning) {
  const model::Environment path_env = only_path(empty_path.str());
  // Looking up the tool comes before filtering the files. Even a .js-only list, which would start
  // no scan, reports the missing tool once, with ran false.
  for (const auto& files : {std::vector<std::string>{"src/a.ts"}, std::vector<std::string>{"src/a.js"}}) {
    SCOPED_TRACE(files[0]);
    AstStageResult result = run_ast_rules(config(), path_env, on_disk(files), AstOptions{});
    EXPECT_FALSE(result.ran);
    EXPECT_EQ(result.warnings, std::vector<std::string>{kNotFound});
    EXPECT_TRUE(result.violations.empty());
  }
}

TEST_F(AstStageLookup, NoRuleDirectoryIsSilentEvenWithoutTheTool) {
  const model::Environment path_env = only_path(empty_path.str());
  // Neither rule directory exists, so there is nothing to run. No lookup warning is given even
  // with an empty search path, and ran stays true.
  auto cfg = config_for(repo, {repo.str() + "/rules/none", repo.str() + "/rules/ux/ast"});
  AstStageResult result = run_ast_rules(cfg, path_env, on_disk(std::vector<std::string>{"src/a.ts"}), AstOptions{});
  EXPECT_TRUE(result.ran);
  EXPECT_TRUE(result.warnings.empty());
}

TEST_F(AstStageLookup, ToolOnTheSearchPathWorksWithAWarning) {
  StandIn tool;
  // Installed on the search path only and not in node_modules/.bin, so the tool is found through
  // searchPath and brings kPathBinary.
  tool.install(empty_path.path() / "ast-grep", R"([{"ruleId":"r","lines":"x"}])", "");
  const model::Environment path_env = only_path(empty_path.str());
  AstStageResult result =
      run_ast_rules(config(), path_env, on_disk(std::vector<std::string>{"src/a.ts"}), AstOptions{});
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.warnings, std::vector<std::string>{kPathBinary});
  EXPECT_EQ(result.violations.size(), 1u);
}

// The probe of a copy on the search path runs beside its scan; a copy that fails the probe is not
// found, and what its scan said is dropped.
TEST_F(AstStageLookup, ToolOnTheSearchPathThatFailsItsProbeIsNotFound) {
  const fs::path tool = empty_path.path() / "ast-grep";
  // A tool that fails --version but would report a match when it scans. No violation from it may
  // reach the result.
  auto ok = util::write_file_atomic(
      tool, "#!/bin/sh\n[ \"$1\" = --version ] && exit 1\necho '[{\"ruleId\":\"r\",\"lines\":\"x\"}]'\n", 0755);
  ASSERT_TRUE(ok) << ok.error().text();
  make_executable(tool);
  const model::Environment path_env = only_path(empty_path.str());
  AstStageResult result =
      run_ast_rules(config(), path_env, on_disk(std::vector<std::string>{"src/a.ts"}), AstOptions{});
  EXPECT_FALSE(result.ran);
  EXPECT_EQ(result.warnings, std::vector<std::string>{kNotFound});
  EXPECT_TRUE(result.violations.empty());
}

TEST_F(AstStageLookup, NothingToScanStartsNoScan) {
  StandIn tool;
  tool.install(repo.path() / "node_modules/.bin/ast-grep", "[]", "");
  struct Case {
    const char* name;
    std::vector<std::string> files;
    AstOptions options;
    bool scanned;
  };
  // Without allFiles, only existing .ts and .tsx paths are scanned, so a .js file or a staged
  // deletion starts no ast-grep. With allFiles the .js path is passed anyway.
  const Case cases[] = {
      {"only JavaScript in the gate", {"src/a.js"}, {}, false},
      {"a staged deletion", {"src/deleted.ts"}, {}, false},
      {"every path in the self-test", {"src/a.js"}, {.allFiles = true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the record of the previous case, so called() reflects this case only.
    fs::remove(tool.box.path() / "args");
    AstStageResult result = run_ast_rules(config(), kProcessEnv, on_disk(c.files), c.options);
    EXPECT_TRUE(result.ran);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(tool.called(), c.scanned);
  }
}

TEST_F(AstStageLookup, ToolThatCannotStartIsAWarning) {
  // A file without execute bits, so starting it fails with EACCES, whose message ends the warning.
  repo.write("node_modules/.bin/ast-grep", "not a program\n");
  ASSERT_EQ(::chmod((repo.path() / "node_modules/.bin/ast-grep").c_str(), 0644), 0);
  AstStageResult result =
      run_ast_rules(config(), kProcessEnv, on_disk(std::vector<std::string>{"src/a.ts"}), AstOptions{});
  EXPECT_FALSE(result.ran);
  EXPECT_EQ(result.warnings, std::vector<std::string>{"ast-grep failed: Permission denied"});
}

// Even as root a path can be too long to create anything in, so this shows the failure
// without depending on permissions.
TEST_F(AstStageLookup, UnwritableTemporaryLocationIsAWarning) {
  StandIn tool;
  tool.install(repo.path() / "node_modules/.bin/ast-grep", "[]", "");
  fs::path deep = empty_path.path();
  while (deep.string().size() < 4085) deep /= std::string(std::min<size_t>(200, 4085 - deep.string().size()), 'd');
  std::error_code ec;
  fs::create_directories(deep, ec);
  if (ec) GTEST_SKIP() << "cannot build a long path here: " << ec.message();
  model::Environment env;
  env.tempDir = deep;
  // Only tempDir is set, and the tool is still found in the repository's node_modules/.bin.
  AstStageResult result = run_ast_rules(config(), env, on_disk(std::vector<std::string>{"src/a.ts"}), AstOptions{});
  EXPECT_FALSE(result.ran);
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_TRUE(result.warnings[0].starts_with("ast-grep failed: ")) << result.warnings[0];
  EXPECT_TRUE(result.warnings[0].ends_with("File name too long")) << result.warnings[0];
  // Creating the scratch file fails before ast-grep would be started, so the tool never records a
  // call.
  EXPECT_FALSE(tool.called());
}

}  // namespace
}  // namespace tidewall::gate

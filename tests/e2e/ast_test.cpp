// The AST stage through the real binary: ast-grep findings in the report, the UX switches,
// astDisable, and a repository without ast-grep.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/e2e_support.hpp"
#include "support/pinned_tools.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

const std::string kNotFound =
    "⚠ TIDEWALL: ast-grep binary not found (npm i -g @ast-grep/cli) — bucket-B rules SKIPPED\n";

// Every AST finding of these tests is of severity high.
std::string finding(std::string_view rule, std::string_view where, std::string_view message,
                    std::string_view resolution) {
  return report_finding("HIGH", kYellow, rule, where, message, resolution);
}

const std::string kDivOnClick =
    finding("ux-div-onclick", "src/App.tsx:3", "<div onClick={() => go()}>Go</div>",
            "Use a <button type=\"button\"> (or <a href> for navigation); a custom widget needs role, tabIndex and "
            "key handlers.");
const std::string kEmptyCatch =
    finding("empty-catch-swallow-tsx", "src/App.tsx:6", "try { load(); } catch {}",
            "Handle the error: rethrow it with context, log it, or return an explicit fallback value.");
const std::string kAsAnyFinding =
    finding("as-any-cast", "src/a.ts:1", "const x = foo as any;", "Use a precise type or a discriminated narrowing.");

constexpr const char* kApp =
    "export const App = ({ go }: { go: () => void }) => (\n"
    "  <main>\n"
    "    <div onClick={() => go()}>Go</div>\n"
    "  </main>\n"
    ");\n"
    "try { load(); } catch {}\n";

class Ast : public ::testing::Test {
 protected:
  // A bare project: no rules/ folder of its own, so the built-in AST rules come from the
  // installation the binary belongs to.
  void SetUp() override { g.repo.write_and_stage("src/App.tsx", kApp); }

  GateRepo g;
};

TEST_F(Ast, EnabledUxSubModuleBlocksUnderTheAstHeader) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("ast-grep");
  ASSERT_TRUE(g.link_node_tool("ast-grep"));
  g.write_config("[ux]\na11y = true\n");

  BinaryRun staged = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(staged.out, "");
  EXPECT_EQ(staged.err, kNoBaseline + kStagedBanner + report_header("ast") + kDivOnClick + kEmptyCatch +
                            report_summary(2, 1, "Fix → retry commit.") + kLastLine);
  EXPECT_EQ(staged.status, 1);

  BinaryRun edited = g.run({"--file", "src/App.tsx", "--config", g.config()});
  EXPECT_EQ(edited.err, kFileBanner + report_header("ast") + kDivOnClick + kEmptyCatch +
                            report_summary(2, 1, "Fix now while context is hot.") + kLastLine);
  EXPECT_EQ(edited.status, 1);
}

TEST_F(Ast, DisabledSubModuleAndAstDisableSilenceTheirRules) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("ast-grep");
  ASSERT_TRUE(g.link_node_tool("ast-grep"));
  // Only the built-in AST rules run without a rule pack or checker, and every run says so.
  const std::string nothing_enabled =
      "⚠ TIDEWALL: the configuration enables no rule pack and no checker — files are NOT checked by any rule "
      "pack or checker; add one, for example baseline = [\"no-stubs\", \"ts-suppress\", \"as-any\"]\n";
  struct Case {
    const char* name;
    std::string config;
    std::string findings;
    std::string warning;
  };
  const Case cases[] = {
      {"sub-module switched off", "[ux]\na11y = false\n", kEmptyCatch, nothing_enabled},
      {"UX rule disabled by id", "astDisable = [\"ux-div-onclick\"]\n[ux]\na11y = true\n", kEmptyCatch, ""},
      {"built-in rule disabled by id", "astDisable = [\"empty-catch-swallow-tsx\"]\n[ux]\na11y = true\n", kDivOnClick,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.write_config(c.config);
    BinaryRun run = g.run({"--staged", "--config", g.config()});
    EXPECT_EQ(run.err, c.warning + kNoBaseline + kStagedBanner + report_header("ast") + c.findings +
                           report_summary(1, 1, "Fix → retry commit.") + kLastLine);
    EXPECT_EQ(run.status, 1);
  }

  g.write_config("astDisable = [\"empty-catch-swallow-tsx\"]\n");
  BinaryRun clean = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(clean.err, nothing_enabled);
  EXPECT_EQ(clean.status, 0);
}

// The edit hook starts ast-grep before the rule packs resolve. A pack that fails to resolve still
// ends the run with its message and status, and the started scan leaves no scratch file behind.
TEST_F(Ast, ARulePackErrorAfterTheEditHookStartedAstGrepLeavesNothingBehind) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("ast-grep");
  ASSERT_TRUE(g.link_node_tool("ast-grep"));
  TempDir scratch;
  g.extra_env["TMPDIR"] = scratch.str();
  g.write_config("baseline = [\"no-such-pack\"]\n[ux]\na11y = true\n");

  BinaryRun run = g.run({"--file", "src/App.tsx", "--config", g.config()});
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("tidewall: unknown baseline pack \"no-such-pack\" (known: ")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// Without ast-grep the AST rules are skipped with one warning line, and the regex rules
// still decide the commit.
TEST_F(Ast, MissingAstGrepWarnsOnceAndRegexRulesStillGate) {
  // A search path that offers git and nothing else, so no ast-grep of the machine is found.
  TempDir bin;
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    if (fs::exists(fs::path(dir) / "git")) {
      fs::create_symlink(fs::path(dir) / "git", bin.path() / "git");
      break;
    }
  }
  g.path_env = bin.str();
  fs::remove(g.repo.path() / "node_modules/.bin/ast-grep");
  g.write_config("baseline = [\"as-any\"]\n[ux]\na11y = true\n");
  g.repo.write_and_stage("src/a.ts", "const x = foo as any;\n");

  BinaryRun blocked = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(blocked.err, kNotFound + kNoBaseline + kStagedBanner + report_header("regex") + kAsAnyFinding +
                             report_summary(1, 1, "Fix → retry commit.") + kLastLine);
  EXPECT_EQ(blocked.status, 1);

  g.repo.git({"rm", "-q", "--cached", "src/a.ts"});
  BinaryRun passed = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(passed.err, kNotFound);
  EXPECT_EQ(passed.status, 0);
}

}  // namespace
}  // namespace tidewall::testing

/*
 * Tests the text builders of the init scaffold and the error texts of its file helpers.
 * config_text renders a StackProfile as TOML: fixed top-level keys in a set order, then one table
 * per checker sorted by name, then a [gate] table. The other builders return fixed JSON or
 * plain-text documents. make_dirs and write_scaffold_file return a result that is false on
 * failure, and its error().text() names the operation, the path or label, and the system cause.
 */
#include "init/scaffold.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_repo.hpp"

namespace tidewall::init {
namespace {

using Settings = std::map<std::string, std::int64_t>;

// The checkers are given as tsc, knip, diff-shape but come out sorted by name. A checker without
// settings still gets its own empty table, followed by a blank line.
TEST(ConfigText, WritesTheProfileLineByLine) {
  StackProfile profile;
  profile.roots = {"src"};
  profile.exts = {".ts", ".tsx"};
  profile.skipDirs = {"node_modules", "dist", "tests", ".worktrees"};
  profile.checkers = {{"tsc", std::nullopt}, {"knip", std::nullopt}, {"diff-shape", Settings{{"maxDirs", 5}}}};
  EXPECT_EQ(config_text(profile),
            "roots = [\"src\"]\n"
            "exts = [\".ts\", \".tsx\"]\n"
            "skipDirs = [\"node_modules\", \"dist\", \"tests\", \".worktrees\"]\n"
            "baseline = [\"no-stubs\", \"ts-suppress\", \"as-any\"]\n"
            "rules = []\n"
            "astRules = \"./rules/ast\"\n"
            "astDisable = []\n"
            "suppressions = \"./suppressions.json\"\n"
            "fixtures = \"./fixtures\"\n"
            "\n"
            "[checkers.diff-shape]\n"
            "maxDirs = 5\n"
            "\n"
            "[checkers.knip]\n"
            "\n"
            "[checkers.tsc]\n"
            "\n"
            "[gate]\n"
            "file = [\"critical\", \"high\"]\n"
            "staged = [\"critical\", \"high\"]\n");
}

TEST(ConfigText, QuotesEveryNameAsATomlString) {
  StackProfile profile;
  profile.roots = {"we\"ird\\dir/src", "line\nbreak/src"};
  profile.checkers = {{"jscpd", Settings{{"minTokens", 50}, {"a", -1}}}};
  std::string text = config_text(profile);
  EXPECT_TRUE(
      text.starts_with("roots = [\"we\\\"ird\\\\dir/src\", \"line\\u000Abreak/src\"]\nexts = []\nskipDirs = []\n"))
      << text;
  EXPECT_NE(text.find("\n[checkers.jscpd]\na = -1\nminTokens = 50\n\n[gate]\n"), std::string::npos) << text;
}

// The JSON documents list keys alphabetically with two-space indentation. convention-sources
// includes every list, even when it is empty.
TEST(ScaffoldTexts, FixedDocuments) {
  EXPECT_EQ(empty_suppressions_text(), "{\n  \"entries\": [],\n  \"version\": 1\n}\n");
  EXPECT_EQ(depcruise_template().size(), 390u);
  EXPECT_NE(depcruise_template().find(
                "    { name: 'no-orphans', severity: 'warn', from: { orphan: true, pathNot: ['\\\\.d\\\\.ts$'] }, to: "
                "{} },\n"),
            std::string::npos);
  EXPECT_EQ(tidewall_gitignore_text(), "stats.jsonl\n");

  ConventionSources sources;
  sources.claude_md = {"CLAUDE.md"};
  sources.skills = {".claude/skills/a/SKILL.md", ".claude/skills/b.md"};
  EXPECT_EQ(convention_sources_text(sources),
            "{\n"
            "  \"agents\": [],\n"
            "  \"claude_md\": [\n"
            "    \"CLAUDE.md\"\n"
            "  ],\n"
            "  \"commands\": [],\n"
            "  \"editor_rules\": [],\n"
            "  \"generated_hint\": \"inputs an agent should read to derive project-specific rule candidates\",\n"
            "  \"knowledge_docs\": [],\n"
            "  \"skills\": [\n"
            "    \".claude/skills/a/SKILL.md\",\n"
            "    \".claude/skills/b.md\"\n"
            "  ],\n"
            "  \"version\": 1\n"
            "}\n");
}

// A regular file named "file" blocks both making a directory and writing a file beneath it. When a
// label is passed, the error text uses the label in place of the verb and path.
TEST(ScaffoldFiles, FailuresNameThePathAndTheCause) {
  testing::TempDir dir;
  dir.write("file", "x");
  auto made = make_dirs(dir.path() / "file" / "rules");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text(), "io: mkdir " + (dir.path() / "file" / "rules").string() + ": Not a directory");

  auto written = write_scaffold_file(dir.path() / "file" / "config.toml", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(),
            "io: write " + (dir.path() / "file" / "config.toml").string() + ": Not a directory");
  auto labelled = write_scaffold_file(dir.path() / "file" / "s.json", "x", "write suppressions.json");
  ASSERT_FALSE(labelled);
  EXPECT_EQ(labelled.error().text(), "io: write suppressions.json: Not a directory");
}

}  // namespace
}  // namespace tidewall::init

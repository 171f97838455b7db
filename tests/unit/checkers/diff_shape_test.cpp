/*
 * Tests the diff-shape checker. In staged scope it sorts staged files into areas under the
 * configured roots and raises one violation when there are more areas than maxDirs. An area is a
 * root plus its first subdirectory, or root/(root) for a file directly in the root. A file under
 * no root adds no area but may still be named as the violation's file, because that is always the
 * first staged file. Other scopes yield nothing.
 */
#include "checkers/diff_shape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "unit/checkers/checker_project.hpp"

namespace tidewall::checkers::diff_shape {
namespace {

// Only repoRoot and roots are filled in, and no file exists at /repo.
config::ResolvedConfig with_roots(std::vector<std::string> roots) {
  config::ResolvedConfig config;
  config.repoRoot = "/repo";
  config.roots = std::move(roots);
  return config;
}

CheckScope staged(std::vector<std::string> files) { return {model::ScanScope::staged, std::move(files)}; }

// Sets only diffShape.maxDirs, leaving every other checker setting at its default.
config::CheckerSettings max_dirs(uint64_t limit) { return {.diffShape = {.maxDirs = limit}}; }

// Areas src/a, src/b, src/(root) and app/c, so four. README.md lies under no root and adds none.
const std::vector<std::string> kMixedCommit = {"src/a/x.ts", "src/b/y.ts", "src/z.ts", "app/c/w.ts", "README.md"};

TEST(DiffShape, ReportsACommitSpanningMoreAreasThanAllowed) {
  struct Case {
    std::string_view name;
    std::vector<std::string> roots;
    config::CheckerSettings settings;
    std::vector<std::string> files;
    std::string_view want_message;  // empty: nothing reported
    std::string_view want_resolution;
  };
  const config::CheckerSettings none;
  // Limit 0 against one area reports "1 areas (max 0)", so the test is count > max. The area list
  // is sorted byte-wise, so "B" comes before "a", and it is cut to eight entries. "srcx/" is under
  // no root, because a root must end at a slash. With roots src and src/ui, src/ui/a/b.ts gets
  // area src/ui, taken from the first root.
  const Case cases[] = {
      {"four areas within the default limit", {"src", "app"}, none, kMixedCommit, "", ""},
      {"four areas over a limit of three",
       {"src", "app"},
       max_dirs(3),
       kMixedCommit,
       "staged files span 4 areas (max 3)",
       "Split into focused commits. Areas: app/c, src/(root), src/a, src/b"},
      {"limit zero reports one area",
       {"src"},
       max_dirs(0),
       {"src/ui/deep/down/a.ts", "src/ui/b.ts"},
       "staged files span 1 areas (max 0)",
       "Split into focused commits. Areas: src/ui"},
      {"the default limit is five",
       {"src"},
       none,
       {"src/a/1.ts", "src/b/1.ts", "src/c/1.ts", "src/d/1.ts", "src/e/1.ts", "src/f/1.ts"},
       "staged files span 6 areas (max 5)",
       "Split into focused commits. Areas: src/a, src/b, src/c, src/d, src/e, src/f"},
      {"only eight areas listed, sorted byte-wise",
       {"src"},
       none,
       {"src/j/1.ts", "src/B/1.ts", "src/i/1.ts", "src/h/1.ts", "src/g/1.ts", "src/f/1.ts", "src/e/1.ts", "src/d/1.ts",
        "src/c/1.ts", "src/a/1.ts"},
       "staged files span 10 areas (max 5)",
       "Split into focused commits. Areas: src/B, src/a, src/c, src/d, src/e, src/f, src/g, src/h"},
      {"a look-alike directory is under no root", {"src"}, max_dirs(0), {"srcx/a.ts", "srcx/b/c.ts"}, "", ""},
      {"the first matching root wins",
       {"src", "src/ui"},
       max_dirs(0),
       {"src/ui/a/b.ts"},
       "staged files span 1 areas (max 0)",
       "Split into focused commits. Areas: src/ui"},
      {"a file equal to a root",
       {"lib"},
       max_dirs(0),
       {"lib"},
       "staged files span 1 areas (max 0)",
       "Split into focused commits. Areas: lib/(root)"},
      {"no staged files", {"src"}, max_dirs(0), {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult result = run(CheckerInput{with_roots(c.roots), kEnv, c.settings}, staged(c.files));
    // In every case the checker reports no problem, only violations or nothing.
    EXPECT_TRUE(problem_texts(result).empty());
    if (c.want_message.empty()) {
      EXPECT_TRUE(result.violations.empty());
      continue;
    }
    ASSERT_EQ(result.violations.size(), 1u);
    const model::Violation& v = result.violations[0];
    EXPECT_EQ(v.message, c.want_message);
    EXPECT_EQ(v.resolution, c.want_resolution);
    // The finding is placed on the first staged file in the given order.
    EXPECT_EQ(v.file, c.files.front());
  }
}

TEST(DiffShape, FindingNamesTheFirstStagedFileEvenOutsideTheRoots) {
  // README.md is staged first and lies under no root, yet it is the file named. The line is 1.
  RunResult result = run(CheckerInput{with_roots({"src", "app"}), kEnv, max_dirs(1)},
                         staged({"README.md", "src/a/x.ts", "app/b/y.ts"}));
  ASSERT_EQ(result.violations.size(), 1u);
  model::Violation want;
  want.ruleId = "diff-shape-mixed-concerns";
  want.severity = "high";
  want.category = "hygiene";
  want.file = "README.md";
  want.message = "staged files span 2 areas (max 1)";
  want.resolution = "Split into focused commits. Areas: app/b, src/a";
  want.engine = "checker:diff-shape";
  want.line = 1;
  EXPECT_EQ(result.violations[0], want);
}

TEST(DiffShape, OnlyTheStagedScopeIsLookedAt) {
  const config::CheckerSettings strict = max_dirs(0);
  // Even the strictest limit finds nothing in file or full scope.
  for (model::ScanScope scope : {model::ScanScope::file, model::ScanScope::full}) {
    SCOPED_TRACE(model::scope_name(scope));
    RunResult result = run(CheckerInput{with_roots({"src", "app"}), kEnv, strict}, CheckScope{scope, kMixedCommit});
    EXPECT_TRUE(result.violations.empty());
  }
  // Detection needs no tool or roots, so the checker is available with an empty root list.
  EXPECT_TRUE(detect(CheckerInput{with_roots({}), kEnv, kDefaultSettings}).available);
}

}  // namespace
}  // namespace tidewall::checkers::diff_shape

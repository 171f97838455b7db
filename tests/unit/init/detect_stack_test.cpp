/*
 * Checks the project scan used at init. detect_stack reads package.json workspaces, walks the tree
 * for source roots, and collects file extensions, skip directories and the checkers whose tools
 * are installed. find_convention_sources lists the files an agent should read. Each test builds a
 * small project in a TempDir and compares the returned StackProfile or ConventionSources fields
 * with exact lists.
 */
#include "init/detect_stack.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_repo.hpp"

namespace tidewall::init {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Paths = std::vector<std::string>;
using Settings = std::map<std::string, std::int64_t>;

TEST(DetectStack, MonorepoWorkspacesAndNestedSources) {
  TempDir project;
  // The entries are two globs, a number and a path starting with ./; the number is ignored and
  // ./tools/cli comes back as tools/cli.
  project.write("package.json", R"({"workspaces": ["apps/*", "packages/*", 7, "./tools/cli"]})");
  project.write("apps/web/src/index.tsx", "");
  project.write("apps/api/src/server.ts", "");
  project.write("apps/node_modules/src/x.ts", "");
  project.write("packages/ui/src/button.vue", "");
  project.write("tools/cli/src/main.js", "");
  project.write("src/app.astro", "");

  StackProfile profile = detect_stack(project.path());
  std::vector<std::string> workspaces = profile.workspaces;
  std::sort(workspaces.begin(), workspaces.end());  // the listing order of a directory is the system's
  EXPECT_EQ(workspaces, (Paths{"apps/api", "apps/web", "packages/ui", "tools/cli"}));
  EXPECT_EQ(profile.roots, (Paths{"apps/api/src", "apps/web/src", "packages/ui/src", "src", "tools/cli/src"}));
  EXPECT_FALSE(profile.rootsDefaulted);
  // Extensions follow one fixed order rather than the order in which files were found.
  EXPECT_EQ(profile.exts, (Paths{".ts", ".tsx", ".astro", ".js", ".vue"}));
}

TEST(DetectStack, WorkspacesObjectFormAndUnreadablePackageFiles) {
  struct Case {
    std::string name, package_json;
    Paths roots;
  };
  const Case cases[] = {
      {"object with packages", R"({"workspaces": {"packages": ["libs/group/*"]}})", {"libs/group/a/src"}},
      {"object without packages", R"({"workspaces": {"nohoist": ["libs/group/*"]}})", {"src"}},
      {"not JSON", "{\"workspaces\": [", {"src"}},
      {"a number beyond a double", R"({"workspaces": ["libs/group/*"], "n": 1e400})", {"src"}},
      {"an array document", R"([{"workspaces": ["libs/group/*"]}])", {"src"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir project;
    project.write("package.json", c.package_json);
    // Four levels down: beyond the depth of the plain scan, found only through the workspace.
    fs::create_directories(project.path() / "libs/group/a/src");
    EXPECT_EQ(detect_stack(project.path()).roots, c.roots);
  }
}

TEST(DetectStack, SourceRootScanDepthAndSkippedDirectories) {
  TempDir project;
  for (std::string_view dir : {"a/b/src", "a/b/c/src", "node_modules/pkg/src", "x/dist/src", "apps/web/src",
                               "workers/edge/src", "apps/a/b/src"}) {
    // Only a/b/src, apps/web/src and workers/edge/src are expected: a/b/c/src and apps/a/b/src lie
    // deeper, and node_modules and dist are skipped.
    fs::create_directories(project.path() / dir);
  }
  // The configuration directory of an earlier init holds fixtures/src: never a source root.
  fs::create_directories(project.path() / ".tidewall/fixtures/src");
  fs::create_directories(project.path() / "real/src");
  // linked points at real inside the project, yet only real/src is listed, not linked/src.
  fs::create_symlink(project.path() / "real", project.path() / "linked");

  EXPECT_EQ(detect_stack(project.path()).roots, (Paths{"a/b/src", "apps/web/src", "real/src", "workers/edge/src"}));
}

// A link out of the project is never walked: `src -> /` would take the scan through the whole
// machine, `.claude/skills -> /usr` would list every file there.
TEST(DetectStack, LinksOutOfTheProjectAreNotFollowed) {
  TempDir project;
  // src links to the file system root, outside the project.
  fs::create_directory_symlink("/", project.path() / "src");
  fs::create_directories(project.path() / ".claude");
  fs::create_directory_symlink("/usr", project.path() / ".claude" / "skills");
  StackProfile profile = detect_stack(project.path());
  EXPECT_EQ(profile.roots, (Paths{"src"}));
  EXPECT_TRUE(profile.rootsDefaulted);
  // With no source root read, the extension list is the three defaults.
  EXPECT_EQ(profile.exts, (Paths{".ts", ".tsx", ".astro"}));
  // The refused link is reported as a warning instead of being walked.
  EXPECT_EQ(profile.warnings, (Paths{"src leads out of the project (a symbolic link) — not a source root"}));
  EXPECT_TRUE(find_convention_sources(project.path()).skills.empty());
}

TEST(DetectStack, DefaultsWhenNothingIsFound) {
  TempDir project;
  // src exists, so rootsDefaulted is false, but it holds only a file under tests and one without
  // an extension, so the extensions fall back to the defaults.
  project.write("src/tests/only.test.ts", "");
  project.write("src/README", "");
  StackProfile profile = detect_stack(project.path());
  EXPECT_EQ(profile.roots, (Paths{"src"}));
  EXPECT_FALSE(profile.rootsDefaulted);
  EXPECT_EQ(profile.exts, (Paths{".ts", ".tsx", ".astro"}));

  TempDir empty;
  StackProfile nothing = detect_stack(empty.path());
  EXPECT_EQ(nothing.roots, (Paths{"src"}));
  EXPECT_TRUE(nothing.rootsDefaulted);
  // These four directories are skipped even in an empty project.
  EXPECT_EQ(nothing.skipDirs, (Paths{"node_modules", "dist", "tests", ".worktrees"}));
  // diff-shape is listed with maxDirs 5 even when no tool is installed.
  EXPECT_EQ(nothing.checkers, (std::map<std::string, CheckerSettings>{{"diff-shape", Settings{{"maxDirs", 5}}}}));
}

TEST(DetectStack, ExtensionsInTheirFixedOrder) {
  TempDir project;
  project.write("src/b.vue", "");
  project.write("src/deep/a.js", "");
  project.write("src/node_modules/x.ts", "");
  project.write("src/tests/y.tsx", "");
  // Upper.TS is not counted, and the .ts and .tsx files under node_modules and tests are skipped,
  // so only .js and .vue remain.
  project.write("src/Upper.TS", "");
  EXPECT_EQ(detect_stack(project.path()).exts, (Paths{".js", ".vue"}));
}

TEST(DetectStack, SkipDirsAndCheckersFromWhatIsInstalled) {
  TempDir project;
  for (std::string_view dir : {"coverage", ".next", "build"}) fs::create_directories(project.path() / dir);
  for (std::string_view tool : {"tsc", "knip", "jscpd", "depcruise", "type-coverage", "eslint"}) {
    project.write("node_modules/.bin/" + std::string(tool), "");
  }
  StackProfile profile = detect_stack(project.path());
  // The four default skip directories come first, then the ones found in the project.
  EXPECT_EQ(profile.skipDirs, (Paths{"node_modules", "dist", "tests", ".worktrees", ".next", "build", "coverage"}));
  // tsc needs a tsconfig.json as well.
  EXPECT_EQ(profile.checkers, (std::map<std::string, CheckerSettings>{{"depcruise", std::nullopt},
                                                                      {"diff-shape", Settings{{"maxDirs", 5}}},
                                                                      {"jscpd", Settings{{"minTokens", 50}}},
                                                                      {"knip", std::nullopt},
                                                                      {"type-coverage", std::nullopt}}));
  project.write("tsconfig.json", "{}");
  // Once tsconfig.json exists beside the installed tsc, the tsc checker is listed.
  EXPECT_TRUE(detect_stack(project.path()).checkers.contains("tsc"));
}

TEST(FindConventionSources, ListsWhatAnAgentShouldRead) {
  TempDir project;
  for (std::string_view file :
       {"CLAUDE.md", "apps/web/CLAUDE.md", "a/b/c/CLAUDE.md", "a/b/c/d/CLAUDE.md", "node_modules/x/CLAUDE.md",
        ".claude/skills/review/SKILL.md", ".claude/skills/review/refs/rules.md", ".claude/agents/tester.md",
        ".claude/commands/ship.md", ".windsurfrules", ".cursorrules", "AGENTS.md", ".project_knowledge.md"}) {
    project.write(file, "x");
  }
  fs::create_directories(project.path() / ".clinerules");  // a directory exists as well
  ConventionSources sources = find_convention_sources(project.path());
  EXPECT_EQ(sources.claude_md, (Paths{"CLAUDE.md", "a/b/c/CLAUDE.md", "apps/web/CLAUDE.md"}));
  EXPECT_EQ(sources.skills, (Paths{".claude/skills/review/SKILL.md", ".claude/skills/review/refs/rules.md"}));
  EXPECT_EQ(sources.agents, (Paths{".claude/agents/tester.md"}));
  EXPECT_EQ(sources.commands, (Paths{".claude/commands/ship.md"}));
  // The editor rules come back sorted by name.
  EXPECT_EQ(sources.editor_rules, (Paths{".clinerules", ".cursorrules", ".windsurfrules"}));
  EXPECT_EQ(sources.knowledge_docs, (Paths{".project_knowledge.md", "AGENTS.md"}));
}

}  // namespace
}  // namespace tidewall::init

// init through the binary: what it writes and prints on an empty directory, a monorepo and a
// second run, and that the scaffolded project gates its next commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/e2e_support.hpp"
#include "support/scoped_env.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

// The closing block of every init summary. Tests append it after kPacks and compare the whole of
// stdout, so any change to a step's wording or order fails EmptyDirectoryOutsideGit and
// MonorepoThenASecondRun together.
const std::string kNextSteps =
    "\n"
    "NEXT STEPS:\n"
    "  1. Review .tidewall/convention-sources.json for project rule candidates\n"
    "  2. Author project rules as ast-grep YAML in .tidewall/rules/ast/\n"
    "  3. Run a dry-run gate pass before enabling blocking mode\n"
    "  4. Drive each new rule to zero hits before enabling blocking mode\n"
    "  5. Run: tidewall baseline --config .tidewall/config.toml (absorb pre-existing violations)\n";

// What the configuration init writes enables, and the built-in packs it leaves off.
const std::string kPacks =
    "rule packs:      [\"no-stubs\",\"ts-suppress\",\"as-any\"] — not enabled: eval-ban, kv-ban, live-secrets, "
    "pii-logs, provider-secrets, raw-hex, sql-safety, weak-hash\n";

// The convention-sources.json that init writes when it finds no agent, skill or command files. Its
// keys are in sorted order, with a two-space indent and a final newline, and tests compare it byte
// for byte.
const std::string kEmptyConventions =
    "{\n  \"agents\": [],\n  \"claude_md\": [],\n  \"commands\": [],\n  \"editor_rules\": [],\n"
    "  \"generated_hint\": \"inputs an agent should read to derive project-specific rule candidates\",\n"
    "  \"knowledge_docs\": [],\n  \"skills\": [],\n  \"version\": 1\n}\n";

// Every entry below the directory, directories marked with a final "/".
std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Paths are made relative to dir, so the listing does not depend on where the temporary
    // directory was created.
    std::string rel = entry.path().lexically_relative(dir).string();
    entries.push_back(entry.is_directory() ? rel + "/" : rel);
  }
  // The iterator's order is not fixed, so the entries are sorted. That makes two listings
  // comparable with ==, as MonorepoThenASecondRun needs before and after its second run.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Runs the binary with the given home as HOME and cwd as its working directory. The search path
// defaults to bare system directories, so the summary's agent line depends only on what a test
// puts on PATH (Monorepo adds a folder holding claude).
BinaryRun init(const TempDir& home, const fs::path& cwd, const std::vector<std::string>& args,
               const std::string& path = "/usr/bin:/bin") {
  return run_tidewall(args, BinaryEnv{home.path(), cwd, path, {}});
}

TEST(Init, EmptyDirectoryOutsideGit) {
  TempDir home, project;
  // The command runs from home and names the project as an argument. The project is a plain
  // directory, not a repository, so the hook line reads "skipped (not a git repo)".
  BinaryRun run = init(home, home.path(), {"init", project.str()});
  EXPECT_EQ(run.out, "tidewall: scaffolded " + project.str() +
                         "/.tidewall/\n"
                         "\n--- tidewall init summary ---\n"
                         "roots:     [\"src\"]\n"
                         "exts:      [\".ts\",\".tsx\",\".astro\"]\n"
                         "skipDirs:  [\"node_modules\",\"dist\",\"tests\",\".worktrees\"]\n"
                         "settings:  .claude/settings.json — not written (global hooks enforce)\n"
                         "checkers:  [\"diff-shape\"]\n"
                         "pre-commit hook: skipped (not a git repo)\n"
                         "agent hooks:     no agent CLIs detected\n" +
                         kPacks + kNextSteps);
  // When no source directory is found, roots falls back to ["src"]. The warning goes to stderr and
  // the status stays 0.
  EXPECT_EQ(run.err, "tidewall: WARNING — no source roots detected; defaulting to [\"src\"] — review manually\n");
  EXPECT_EQ(run.status, 0);
  // Pins the whole scaffold. There is no stats.jsonl, and no depcruise.cjs, which the monorepo
  // case gains together with its depcruise checker.
  EXPECT_EQ(
      tree(project.path()),
      (std::vector<std::string>{".tidewall/", ".tidewall/.gitignore", ".tidewall/config.toml",
                                ".tidewall/convention-sources.json", ".tidewall/fixtures/", ".tidewall/fixtures/src/",
                                ".tidewall/rules/", ".tidewall/rules/ast/", ".tidewall/suppressions.json"}));
  // No Node tools were found, so only diff-shape gets a checker table. The baseline line lists the
  // same three packs that kPacks reports as enabled.
  EXPECT_EQ(project.read(".tidewall/config.toml"),
            "roots = [\"src\"]\n"
            "exts = [\".ts\", \".tsx\", \".astro\"]\n"
            "skipDirs = [\"node_modules\", \"dist\", \"tests\", \".worktrees\"]\n"
            "baseline = [\"no-stubs\", \"ts-suppress\", \"as-any\"]\n"
            "rules = []\n"
            "astRules = \"./rules/ast\"\n"
            "astDisable = []\n"
            "suppressions = \"./suppressions.json\"\n"
            "fixtures = \"./fixtures\"\n"
            "\n[checkers.diff-shape]\nmaxDirs = 5\n"
            "\n[gate]\nfile = [\"critical\", \"high\"]\nstaged = [\"critical\", \"high\"]\n");
  EXPECT_EQ(project.read(".tidewall/suppressions.json"), "{\n  \"entries\": [],\n  \"version\": 1\n}\n");
  EXPECT_EQ(project.read(".tidewall/convention-sources.json"), kEmptyConventions);
  // The project's incident log is ignored by git. TheScaffoldedProjectGatesItsNextCommit checks
  // that git add -A leaves it out.
  EXPECT_EQ(project.read(".tidewall/.gitignore"), "stats.jsonl\n");
}

// A monorepo in git with its Node tools installed and one agent program on the search path.
struct Monorepo {
  TempDir home;
  TempRepo repo;
  TempDir bin;
  // The search path with the test's bin folder first, so the claude script there is found before
  // any system program.
  std::string path;

  Monorepo() {
    repo.write("package.json", R"({"private": true, "workspaces": ["apps/*", "packages/*"]})");
    repo.write("tsconfig.json", "{}\n");
    repo.write("apps/web/src/page.tsx", "export {};\n");
    repo.write("apps/api/src/server.ts", "export {};\n");
    // The .vue file is why ".vue" joins exts here, while ".astro" from the default list does not
    // appear.
    repo.write("packages/ui/src/button.vue", "<template/>\n");
    // A CLAUDE.md inside a workspace is listed under claude_md in convention-sources.json, with
    // its path relative to the repository.
    repo.write("apps/web/CLAUDE.md", "# web\n");
    // An existing coverage folder is appended to the five default skipDirs.
    fs::create_directories(repo.path() / "coverage");
    // Empty scripts in node_modules/.bin are enough to be detected: each tool gets its own checker
    // table, and the checkers list comes out sorted with diff-shape.
    for (std::string_view tool : {"tsc", "knip", "depcruise"})
      write_script(repo, "node_modules/.bin/" + std::string(tool), "");
    write_script(bin, "claude", "#!/bin/sh\nexit 0\n");
    path = bin.str() + ":/usr/bin:/bin";
  }
  BinaryRun run() const { return init(home, repo.path(), {"init"}, path); }
  // Only the hook and agents words change between a first run ("created") and a repeat
  // ("unchanged", "already-present"). Every other summary line must stay identical.
  std::string summary(std::string_view hook, std::string_view agents) const {
    return "\n--- tidewall init summary ---\n"
           "roots:     [\"apps/api/src\",\"apps/web/src\",\"packages/ui/src\"]\n"
           "exts:      [\".ts\",\".tsx\",\".vue\"]\n"
           "skipDirs:  [\"node_modules\",\"dist\",\"tests\",\".worktrees\",\"coverage\"]\n"
           "settings:  .claude/settings.json — not written (global hooks enforce)\n"
           "checkers:  [\"depcruise\",\"diff-shape\",\"knip\",\"tsc\"]\n"
           "pre-commit hook: " +
           std::string(hook) + "\nagent hooks:     claude / cld — " + std::string(agents) + "\n" + kPacks + kNextSteps;
  }
};

TEST(Init, MonorepoThenASecondRun) {
  Monorepo m;
  // The binary prints the resolved path of the work tree, so the expectation resolves the
  // temporary path the same way.
  const std::string root = fs::canonical(m.repo.path()).string();
  BinaryRun first = m.run();
  EXPECT_EQ(first.out, "tidewall: scaffolded " + root + "/.tidewall/\n" + m.summary("created", "created"));
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(m.repo.read(".tidewall/config.toml"),
            "roots = [\"apps/api/src\", \"apps/web/src\", \"packages/ui/src\"]\n"
            "exts = [\".ts\", \".tsx\", \".vue\"]\n"
            "skipDirs = [\"node_modules\", \"dist\", \"tests\", \".worktrees\", \"coverage\"]\n"
            "baseline = [\"no-stubs\", \"ts-suppress\", \"as-any\"]\n"
            "rules = []\n"
            "astRules = \"./rules/ast\"\n"
            "astDisable = []\n"
            "suppressions = \"./suppressions.json\"\n"
            "fixtures = \"./fixtures\"\n"
            "\n[checkers.depcruise]\n"
            "\n[checkers.diff-shape]\nmaxDirs = 5\n"
            "\n[checkers.knip]\n"
            "\n[checkers.tsc]\n"
            "\n[gate]\nfile = [\"critical\", \"high\"]\nstaged = [\"critical\", \"high\"]\n");
  // depcruise.cjs is written only in this case, and it is pinned by its size in bytes rather than
  // by its text.
  EXPECT_EQ(m.repo.read(".tidewall/depcruise.cjs").size(), 390u);
  EXPECT_NE(m.repo.read(".tidewall/convention-sources.json").find("\"claude_md\": [\n    \"apps/web/CLAUDE.md\"\n  ]"),
            std::string::npos);
  // The detected agent CLI gets its hooks in the home's .claude/settings.json, while the summary
  // reports the project's own settings file as not written.
  EXPECT_TRUE(m.home.exists(".claude/settings.json"));
  const std::vector<std::string> files = tree(m.repo.path() / ".tidewall");

  // On a second run the "scaffolded" line is missing from stdout. The existing config is reported
  // on stderr, the status is still 0, and the file tree must not change.
  BinaryRun second = m.run();
  EXPECT_EQ(second.out, m.summary("unchanged", "already-present"));
  EXPECT_EQ(second.err, "tidewall: " + root + "/.tidewall/config.toml already exists — preserved (not overwritten)\n");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(tree(m.repo.path() / ".tidewall"), files);
}

TEST(Init, TheScaffoldedProjectGatesItsNextCommit) {
  TempDir home;
  TempRepo repo;
  // An as any cast, which the as-any pack that init enables by default reports at the level its
  // gate blocks.
  repo.write("src/cart.ts", "export const total = (items as any).length;\n");
  // ASSERT, because the commit below only means something when the scaffold and hook were written.
  ASSERT_EQ(init(home, repo.path(), {"init"}).status, 0);

  // The project's incident log is ignored; everything else init wrote is committed with the code.
  repo.write(".tidewall/stats.jsonl", "{}\n");
  repo.git({"add", "-A"});
  std::string staged = repo.git({"diff", "--cached", "--name-only"});
  EXPECT_EQ(staged.find("stats.jsonl"), std::string::npos) << staged;
  EXPECT_NE(staged.find(".tidewall/config.toml"), std::string::npos) << staged;

  // The bare PATH holds no tidewall, so TIDEWALL_BIN is what lets the installed hook reach the
  // built engine.
  BinaryRun commit =
      run_program("git", {"commit", "-q", "-m", "x"},
                  BinaryEnv{home.path(), repo.path(), "/usr/bin:/bin", {{"TIDEWALL_BIN", TIDEWALL_BIN}}});
  // git exits 1 here because the pre-commit hook refused the commit.
  EXPECT_EQ(commit.status, 1);
  EXPECT_NE(commit.err.find("VIOLATIONS IN STAGED FILES — COMMIT BLOCKED"), std::string::npos) << commit.err;
}

// Run from a folder inside the work tree, init scaffolds the top, where the hook looks.
TEST(Init, FromASubfolderScaffoldsTheWorkTreesTop) {
  TempDir home;
  TempRepo repo;
  repo.write("src/util/strings.ts", "export const s = 1;\n");
  const std::string root = fs::canonical(repo.path()).string();
  // Run from src/util, init reports that it is scaffolding the work tree's top instead, and says
  // how to target another folder.
  BinaryRun run = init(home, repo.path() / "src" / "util", {"init"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("tidewall: " + root + "/src/util is inside the work tree " + root +
                                  " — initialising its top (run `tidewall init <dir>` to scaffold another folder)\n"
                                  "tidewall: scaffolded " +
                                  root + "/.tidewall/\n"))
      << run.out;
  EXPECT_TRUE(repo.exists(".tidewall/config.toml"));
  EXPECT_FALSE(repo.exists("src/util/.tidewall"));
  EXPECT_EQ(run.err, "");

  // A directory given explicitly is used as it is.
  BinaryRun given = init(home, repo.path(), {"init", "src/util"});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_TRUE(repo.exists("src/util/.tidewall/config.toml"));
}

// Links and workspace patterns that lead out of the project are not followed.
TEST(Init, StaysInsideTheProject) {
  TempDir home, outside;
  TempRepo repo;
  outside.write("big/deep/file.ts", "export {};\n");
  outside.write("skills/other/SKILL.md", "x\n");
  outside.write("pkg/src/x.ts", "export {};\n");
  // Three patterns leave the project by their text alone: a parent glob, an absolute path and a
  // path climbing out through "..". packages/linked is caught only because it is a link to
  // outside.
  repo.write("package.json",
             R"({"workspaces": ["../*", "/etc", "packages/*", "packages/linked", "packages/../../x"]})");
  repo.write("packages/ui/src/a.ts", "export {};\n");
  // A link named src would otherwise be taken as the default source root. init warns about it and
  // does not use it.
  fs::create_directory_symlink(outside.path(), repo.path() / "src");
  fs::create_directory_symlink(outside.path() / "pkg", repo.path() / "packages" / "linked");
  fs::create_directories(repo.path() / ".claude");
  fs::create_directory_symlink(outside.path() / "skills", repo.path() / ".claude" / "skills");

  BinaryRun run = init(home, repo.path(), {"init"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The workspace warnings come in the order the patterns appear in package.json, and the src
  // warning comes after all of them.
  EXPECT_EQ(run.err,
            "tidewall: WARNING — workspace pattern \"../*\" in package.json leaves the project — ignored\n"
            "tidewall: WARNING — workspace pattern \"/etc\" in package.json leaves the project — ignored\n"
            "tidewall: WARNING — workspace packages/linked leads out of the project (a symbolic link) — not "
            "scanned\n"
            "tidewall: WARNING — workspace pattern \"packages/../../x\" in package.json leaves the project — "
            "ignored\n"
            "tidewall: WARNING — src leads out of the project (a symbolic link) — not a source root\n");
  // Of all the candidates, only the real packages/ui/src survives as a root.
  EXPECT_TRUE(repo.read(".tidewall/config.toml").starts_with("roots = [\"packages/ui/src\"]\n"))
      << repo.read(".tidewall/config.toml");
  // The skill file reached through the linked .claude/skills folder is not listed.
  EXPECT_EQ(repo.read(".tidewall/convention-sources.json").find("SKILL.md"), std::string::npos);
}

}  // namespace
}  // namespace tidewall::testing

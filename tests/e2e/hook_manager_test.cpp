// Repositories whose hooks a hook manager owns: under husky the block goes into the user's own
// .husky/pre-commit; lefthook and the pre-commit framework get the lines for their own files.
#include <gtest/gtest.h>

#include "e2e/e2e_support.hpp"
#include "support/scoped_env.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

const std::string kLefthookLines =
    "pre-commit:\n"
    "  commands:\n"
    "    tidewall:\n"
    "      run: npx --no -- tidewall --staged --config .tidewall/config.toml\n";
const std::string kPreCommitLines =
    "  - repo: local\n"
    "    hooks:\n"
    "      - id: tidewall\n"
    "        name: tidewall\n"
    "        entry: npx --no -- tidewall --staged --config .tidewall/config.toml\n"
    "        language: system\n"
    "        pass_filenames: false\n"
    "        always_run: true\n";

TEST(HookManagers, InstallHooksWritesOrPrintsPerManager) {
  struct Case {
    std::string name, hooks_path, manager_file;
    std::string want_out;  // "{repo}" stands for the repository path
    std::string hook_file, hook_before;
  };
  const Case cases[] = {
      {"husky 9: the user's hook file, not the generated one", ".husky/_", "",
       "tidewall: pre-commit hook appended ({repo}/.husky/pre-commit)\n"
       "tidewall: husky found — the block is in its pre-commit file, which husky runs and keeps\n",
       ".husky/pre-commit", "npm run lint\n"},
      {"lefthook", "", "lefthook.yml",
       "tidewall: lefthook found — no git hook written; add these lines to {repo}/lefthook.yml:\n" + kLefthookLines, "",
       ""},
      {"pre-commit framework", "", ".pre-commit-config.yaml",
       "tidewall: pre-commit found — no git hook written; add these lines to {repo}/.pre-commit-config.yaml:\n" +
           kPreCommitLines,
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GateRepo g;
    g.write_config("baseline = [\"no-stubs\"]\n");
    if (!c.hooks_path.empty()) g.repo.git({"config", "core.hooksPath", c.hooks_path});
    if (!c.manager_file.empty()) g.repo.write(c.manager_file, "# the manager's own file\n");
    if (!c.hook_file.empty()) g.repo.write(c.hook_file, c.hook_before);

    BinaryRun run = g.run({"install-hooks", "--config", g.config()});
    std::string want = c.want_out;
    for (size_t at; (at = want.find("{repo}")) != std::string::npos;) want.replace(at, 6, g.repo.str());
    EXPECT_EQ(run.out, want);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // Nothing lands where the manager would overwrite it.
    EXPECT_FALSE(g.repo.exists(".git/hooks/pre-commit"));
    EXPECT_FALSE(g.repo.exists(".husky/_/pre-commit"));
    if (!c.manager_file.empty()) {
      EXPECT_EQ(g.repo.read(c.manager_file), "# the manager's own file\n");
    }
    if (!c.hook_file.empty()) {
      std::string after = g.repo.read(c.hook_file);
      EXPECT_TRUE(after.starts_with("# tidewall-hook v2 BEGIN\n")) << after;
      EXPECT_TRUE(after.ends_with("# tidewall-hook v2 END\nnpm run lint\n")) << after;
    }
  }
}

TEST(HookManagers, InitSaysWhichManagerItFound) {
  struct Case {
    std::string name, hooks_path, manager_file, want_hook_lines;
  };
  const Case cases[] = {
      {"husky 9", ".husky/_", "", "pre-commit hook: created — husky found; block in {repo}/.husky/pre-commit\n"},
      {"lefthook.yaml", "", "lefthook.yaml",
       "pre-commit hook: not written — lefthook found; add these lines to {repo}/lefthook.yaml:\n" + kLefthookLines},
      {"pre-commit framework", "", ".pre-commit-config.yaml",
       "pre-commit hook: not written — pre-commit found; add these lines to {repo}/.pre-commit-config.yaml:\n" +
           kPreCommitLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    TempRepo repo;
    repo.write("src/a.ts", "export const a = 1;\n");
    if (!c.hooks_path.empty()) repo.git({"config", "core.hooksPath", c.hooks_path});
    if (!c.manager_file.empty()) repo.write(c.manager_file, "x: 1\n");
    BinaryRun run = run_tidewall({"init"}, BinaryEnv{home.path(), repo.path(), "/usr/bin:/bin", {}});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string want = c.want_hook_lines;
    for (size_t at; (at = want.find("{repo}")) != std::string::npos;)
      want.replace(at, 6, fs::canonical(repo.path()).string());
    EXPECT_NE(run.out.find("\ncheckers:  [\"diff-shape\"]\n" + want + "agent hooks:     no agent CLIs detected\n"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(repo.exists(".git/hooks/pre-commit"));
  }
}

}  // namespace
}  // namespace tidewall::testing

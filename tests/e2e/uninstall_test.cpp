// `uninstall` through the binary: the pre-commit block and the agent hooks come out, the
// project's own hook lines stay, and what is left is named with the way to remove it.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/e2e_support.hpp"
#include "support/scoped_env.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

// Substring match, used where the output holds paths or other parts that make a full equality
// check unfit.
bool mentions(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Installs the hook block beside the project's own hook, the agent hooks and the skills, and shows
// the hook blocks a commit. After uninstall, each removal must be reported, and each thing left
// must be named with a command that removes it. The project's hook must then run alone.
TEST(Uninstall, TakesTheGateOutAndNamesWhatIsLeft) {
  GateRepo g;
  g.write_config("baseline = [\"live-secrets\"]\n");
  // The project's hook prints "linted" and exits 0; after uninstall, a commit's stderr must be
  // exactly that line, showing the gate's block is gone and these lines are kept byte for byte.
  const std::string own_hook = "#!/bin/sh\n# lint first\nif echo linted; then exit 0; else exit 1; fi\n";
  write_script(g.repo, ".git/hooks/pre-commit", own_hook);
  ASSERT_EQ(g.run({"install-hooks", "--config", g.config()}).status, 0);
  BinaryRun agents = g.run({"agent-hooks", "install", "--agent", "claude"});
  ASSERT_EQ(agents.status, 0) << agents.err;
  ASSERT_EQ(g.run({"install-skills"}).status, 0);

  const BinaryEnv git_env{g.home.path(), g.repo.path(), "/usr/bin:/bin", {{"TIDEWALL_BIN", TIDEWALL_BIN}}};
  // The two pieces join into one literal in the staged file; the commit's status 1 shows that the
  // live-secrets baseline finds it.
  g.repo.write_and_stage("src/pay.ts",
                         "export const key = \"sk_live_"
                         "4f9XqL2mZ8pR7tK1\";\n");
  EXPECT_EQ(run_program("git", {"commit", "-q", "-m", "x"}, git_env).status, 1);

  // From a subfolder, without --config: the work tree it runs in.
  fs::create_directories(g.repo.path() / "src" / "deep");
  // Runs from src/deep with no --config and no extra variables, so the binary must find the work
  // tree from its working folder alone.
  BinaryRun uninstall =
      run_tidewall({"uninstall"}, BinaryEnv{g.home.path(), g.repo.path() / "src" / "deep", g.path_env, {}});
  EXPECT_EQ(uninstall.status, 0) << uninstall.err;
  EXPECT_EQ(uninstall.err, "");
  const std::string repo = g.repo.str(), home = g.home.str();
  // The report is checked in three parts. The hook block line comes first, then an agent-hooks
  // line naming the user-wide settings file under home. The ending lists the project's .tidewall
  // folder, the incident log and the agent skill, each with a command to remove it.
  EXPECT_TRUE(uninstall.out.starts_with("tidewall: pre-commit hook block removed (" + repo +
                                        "/.git/hooks/pre-commit)\ntidewall: agent-hooks "))
      << uninstall.out;
  EXPECT_TRUE(mentions(uninstall.out, " — removed for every project (" + home + "/.claude/settings.json)\n"))
      << uninstall.out;
  EXPECT_TRUE(uninstall.out.ends_with(
      "tidewall: left " + repo +
      "/.tidewall/ (configuration, baseline, suppressions) — remove it with `tidewall uninstall --purge` or `rm -rf "
      ".tidewall`, then commit the removal\n"
      "tidewall: left the incident log " +
      home + "/.tidewall/stats.jsonl (all projects) — remove it with `rm " + home +
      "/.tidewall/stats.jsonl`\n"
      "tidewall: left the agent skill " +
      home + "/.claude/skills/commit-gate (all projects) — remove it with `rm -rf " + home +
      "/.claude/skills/commit-gate`\n"))
      << uninstall.out;
  // The project's hook is back to its exact text, and no "hooks/" path remains in the agent
  // settings file.
  EXPECT_EQ(g.repo.read(".git/hooks/pre-commit"), own_hook);
  EXPECT_FALSE(mentions(g.home.read(".claude/settings.json"), "hooks/")) << g.home.read(".claude/settings.json");

  BinaryRun commit = run_program("git", {"commit", "-q", "-m", "x"}, git_env);
  EXPECT_EQ(commit.status, 0) << commit.err;
  EXPECT_EQ(commit.err, "linted\n");

  // A second uninstall, with --purge and --config, finds the block already gone and says so, then
  // removes .tidewall while the project's hook stays untouched.
  BinaryRun again = g.run({"uninstall", "--purge", "--config", g.config()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(again.out.starts_with("tidewall: no pre-commit hook held the gate's block\ntidewall: removed " + repo +
                                    "/.tidewall/\n"))
      << again.out;
  EXPECT_FALSE(g.repo.exists(".tidewall"));
  EXPECT_EQ(g.repo.read(".git/hooks/pre-commit"), own_hook);
}

// When the hook file held only the gate, uninstall deletes the whole file; .tidewall is swapped
// for a symlink to an outside folder, and --purge removes the link but leaves the target's
// config.toml.
TEST(Uninstall, TheHookItCreatedGoesAndALinkedConfigFolderStays) {
  GateRepo g;
  g.write_config("baseline = [\"no-stubs\"]\n");
  ASSERT_EQ(g.run({"install-hooks", "--config", g.config()}).status, 0);
  ASSERT_TRUE(g.repo.exists(".git/hooks/pre-commit"));
  TempDir shared;
  shared.write("config.toml", "baseline = [\"no-stubs\"]\n");
  fs::remove_all(g.repo.path() / ".tidewall");
  fs::create_symlink(shared.path(), g.repo.path() / ".tidewall");

  BinaryRun purge = g.run({"uninstall", "--purge"});
  EXPECT_EQ(purge.status, 0) << purge.err;
  EXPECT_TRUE(purge.out.starts_with("tidewall: pre-commit hook removed (the file held only the gate) (" + g.repo.str() +
                                    "/.git/hooks/pre-commit)\n"))
      << purge.out;
  EXPECT_FALSE(g.repo.exists(".git/hooks/pre-commit"));
  // The link goes; the folder it pointed to is somebody else's.
  EXPECT_FALSE(fs::is_symlink(g.repo.path() / ".tidewall"));
  EXPECT_TRUE(shared.exists("config.toml"));
}

// Without --config and outside any git work tree, uninstall writes nothing to stdout, names the
// problem on stderr and exits 1.
TEST(Uninstall, OutsideAWorkTreeSaysWhere) {
  TempDir home, dir;
  BinaryRun run = run_tidewall({"uninstall"}, BinaryEnv{home.path(), dir.path(), "/usr/bin:/bin", {}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "tidewall: uninstall: not inside a git work tree — run it in the project or pass --config <path>\n");
}

}  // namespace
}  // namespace tidewall::testing

// Installers run through the binary: the pre-commit hook next to a foreign hook, and skills
// found through the engine root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/e2e_support.hpp"
#include "support/scoped_env.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

// The exact v2 hook block. It does nothing unless the work tree's top holds .tidewall/config.toml.
// It looks for the engine in TIDEWALL_BIN, then in the project's node_modules/.bin, then on PATH.
// The `|| true` after the failing lookups keeps `sh -e` from stopping before the message is
// printed.
const std::string kBlock =
    "# tidewall-hook v2 BEGIN\n"
    "TIDEWALL_ROOT=$(git rev-parse --show-toplevel 2>/dev/null || true)\n"
    "if [ -n \"$TIDEWALL_ROOT\" ] && [ -f \"$TIDEWALL_ROOT/.tidewall/config.toml\" ]; then\n"
    "  TIDEWALL_ENGINE=\"${TIDEWALL_BIN:-}\"\n"
    "  if [ -z \"$TIDEWALL_ENGINE\" ] && [ -x \"$TIDEWALL_ROOT/node_modules/.bin/tidewall\" ]; then\n"
    "    TIDEWALL_ENGINE=\"$TIDEWALL_ROOT/node_modules/.bin/tidewall\"\n"
    "  fi\n"
    "  if [ -z \"$TIDEWALL_ENGINE\" ]; then\n"
    "    TIDEWALL_ENGINE=$(command -v tidewall || true)\n"
    "  fi\n"
    "  if [ -z \"$TIDEWALL_ENGINE\" ]; then\n"
    "    echo \"tidewall: engine not found on PATH (install tidewall or set TIDEWALL_BIN) — commit BLOCKED\" >&2\n"
    "    echo \"  reinstall it:        npm i\" >&2\n"
    "    echo \"  or point at one:     TIDEWALL_BIN=/path/to/tidewall git commit ...\" >&2\n"
    "    echo \"  or remove the gate:  tidewall uninstall, or delete the lines between the tidewall-hook markers in "
    "$0\" >&2\n"
    "    exit 1\n"
    "  fi\n"
    "  \"$TIDEWALL_ENGINE\" --staged --config \"$TIDEWALL_ROOT/.tidewall/config.toml\" || exit 1\n"
    "fi\n"
    "# tidewall-hook v2 END";

// The v1 block, planted by hand so install-hooks can be seen replacing it. It has no node_modules
// lookup, no `|| true`, and prints only the first line of the message.
const std::string kVersion1Block =
    "# tidewall-hook v1 BEGIN\n"
    "TIDEWALL_ROOT=$(git rev-parse --show-toplevel 2>/dev/null)\n"
    "if [ -n \"$TIDEWALL_ROOT\" ] && [ -f \"$TIDEWALL_ROOT/.tidewall/config.toml\" ]; then\n"
    "  TIDEWALL_ENGINE=\"${TIDEWALL_BIN:-$(command -v tidewall)}\"\n"
    "  if [ -z \"$TIDEWALL_ENGINE\" ]; then\n"
    "    echo \"tidewall: engine not found on PATH (install tidewall or set TIDEWALL_BIN) — commit BLOCKED\" >&2\n"
    "    exit 1\n"
    "  fi\n"
    "  \"$TIDEWALL_ENGINE\" --staged --config \"$TIDEWALL_ROOT/.tidewall/config.toml\" || exit 1\n"
    "fi\n"
    "# tidewall-hook v1 END";

// Kept separate because the v1 block prints only this line, while not_found_in adds the three
// remedies.
const std::string kNotFound =
    "tidewall: engine not found on PATH (install tidewall or set TIDEWALL_BIN) — commit BLOCKED\n";

// The block's message when no engine is found: the three ways out, naming the hook file.
std::string not_found_in(std::string_view hook) {
  // The hook prints its own $0. git starts it by the relative path .git/hooks/pre-commit, and that
  // path is what the tests pass in.
  return kNotFound +
         "  reinstall it:        npm i\n"
         "  or point at one:     TIDEWALL_BIN=/path/to/tidewall git commit ...\n"
         "  or remove the gate:  tidewall uninstall, or delete the lines between the tidewall-hook markers in " +
         std::string(hook) + "\n";
}

TEST(InstallHooks, ForeignHookKeepsItsContentAndTheGateRunsFirst) {
  GateRepo g;
  g.write_config("baseline = [\"no-stubs\"]\n");
  // The foreign hook ends in exec, so nothing placed after it would ever run. The gate block
  // therefore has to go in before its steps.
  const std::string foreign = "#!/bin/sh\necho lint\n  exec node scripts/check.js \"$@\"\n";
  g.repo.write(".git/hooks/pre-commit", foreign);
  const std::string hook_path = g.repo.str() + "/.git/hooks/pre-commit";

  BinaryRun first = g.run({"install-hooks", "--config", g.config()});
  EXPECT_EQ(first.out, "tidewall: pre-commit hook appended (" + hook_path + ")\n");
  // The block goes in straight after the shebang, and the foreign lines follow unchanged, even
  // though the message says "appended".
  EXPECT_EQ(g.repo.read(".git/hooks/pre-commit"),
            "#!/bin/sh\n" + kBlock + "\necho lint\n  exec node scripts/check.js \"$@\"\n");

  // A second install finds the current block and reports "unchanged". The file keeps mode 0755 so
  // git can still run it.
  BinaryRun second = g.run({"install-hooks", "--config", g.config()});
  EXPECT_EQ(second.out, "tidewall: pre-commit hook unchanged (" + hook_path + ")\n");
  struct stat st;
  ASSERT_EQ(::stat(hook_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(InstallHooks, CommitWithoutReachableEngineIsBlocked) {
  GateRepo g;
  g.write_config("baseline = [\"no-stubs\"]\n");
  ASSERT_EQ(g.run({"install-hooks", "--config", g.config()}).status, 0);
  g.repo.write_and_stage("src/a.ts", "export const a = 1;\n");
  // A bare PATH, no TIDEWALL_BIN and no node_modules/.bin/tidewall means every lookup in the block
  // fails.
  BinaryEnv env{g.home.path(), g.repo.path(), "/usr/bin:/bin", {}};
  BinaryRun commit = run_program("git", {"commit", "-q", "-m", "x"}, env);
  EXPECT_EQ(commit.status, 1);
  EXPECT_EQ(commit.err, not_found_in(".git/hooks/pre-commit"));

  // husky runs the hook with `sh -e`: a failed lookup must not end it before the message.
  BinaryRun strict = run_program("sh", {"-e", ".git/hooks/pre-commit"}, env);
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.err, not_found_in(".git/hooks/pre-commit"));
}

// git starts the hook with the user's search path, which does not hold the project's
// node_modules/.bin; the block looks there itself. A hook holding the old block, which did not,
// is upgraded in place.
TEST(InstallHooks, HookRunsTheEngineFromTheProjectsNodeModules) {
  GateRepo g;
  g.write_config("baseline = [\"live-secrets\"]\n");
  // The old block sits after the foreign step, so "linted" is printed before the v1 block reports
  // the missing engine.
  write_script(g.repo, ".git/hooks/pre-commit", "#!/bin/sh\necho linted\n" + kVersion1Block + "\n");
  fs::create_directories(g.repo.path() / "node_modules" / ".bin");
  // A link to the built binary is the only engine the v2 block can find, because PATH is bare and
  // TIDEWALL_BIN is unset.
  fs::create_symlink(TIDEWALL_BIN, g.repo.path() / "node_modules" / ".bin" / "tidewall");
  g.repo.write_and_stage("src/pay.ts",
                         "export const key = \"sk_live_"
                         "4f9XqL2mZ8pR7tK1\";\n");
  const BinaryEnv env{g.home.path(), g.repo.path(), "/usr/bin:/bin", {}};
  BinaryRun old_block = run_program("git", {"commit", "-q", "-m", "x"}, env);
  EXPECT_EQ(old_block.err, "linted\n" + kNotFound);

  // install-hooks recognises the v1 markers, replaces that block in place, reports "updated" and
  // moves it to just after the shebang.
  BinaryRun install = g.run({"install-hooks", "--config", g.config()});
  EXPECT_EQ(install.out, "tidewall: pre-commit hook updated (" + g.repo.str() + "/.git/hooks/pre-commit)\n");
  EXPECT_EQ(g.repo.read(".git/hooks/pre-commit"), "#!/bin/sh\n" + kBlock + "\necho linted\n");

  BinaryRun blocked = run_program("git", {"commit", "-q", "-m", "x"}, env);
  EXPECT_EQ(blocked.status, 1);
  // live-secret-literal is the rule that the live-secrets pack reports for the staged key.
  EXPECT_NE(blocked.err.find("live-secret-literal"), std::string::npos) << blocked.err;
  g.repo.write_and_stage("src/pay.ts", "export const key = process.env.PAY_KEY;\n");
  BinaryRun clean = run_program("git", {"commit", "-q", "-m", "x"}, env);
  EXPECT_EQ(clean.status, 0) << clean.err;
}

// However a foreign hook ends, the gate runs, and before the hook's own steps.
TEST(InstallHooks, ForeignHookEndingAnyWayStillRunsTheGate) {
  // Each form ends the shell a different way: a plain exit, an exit in either if branch, an exit
  // after &&, an exit inside a function, an exit inside a multi-line if, and exec. A block placed
  // after any of them would be skipped.
  const std::string forms[] = {
      "#!/bin/sh\necho linted\nexit 0\n",
      "#!/bin/sh\nif echo linted; then exit 0; else exit 1; fi\n",
      "#!/bin/sh\necho linted\ntrue && exit 0\n",
      "#!/bin/sh\nfinish() { exit 0; }\necho linted\nfinish\necho never\n",
      "#!/bin/sh\nif true; then\n  echo linted\n  exit 0\nfi\n",
      "#!/bin/sh\nexec echo linted\n",
  };
  for (const std::string& foreign : forms) {
    SCOPED_TRACE(foreign);
    GateRepo g;
    g.write_config("baseline = [\"live-secrets\"]\n");
    write_script(g.repo, ".git/hooks/pre-commit", foreign);
    BinaryRun install = g.run({"install-hooks", "--config", g.config()});
    EXPECT_EQ(install.out, "tidewall: pre-commit hook appended (" + g.repo.str() + "/.git/hooks/pre-commit)\n");
    EXPECT_EQ(install.err, "");

    g.repo.write_and_stage("src/pay.ts",
                           "export const key = \"sk_live_"
                           "4f9XqL2mZ8pR7tK1\";\n");
    const BinaryEnv env{g.home.path(), g.repo.path(), "/usr/bin:/bin", {{"TIDEWALL_BIN", TIDEWALL_BIN}}};
    BinaryRun commit = run_program("git", {"commit", "-q", "-m", "x"}, env);
    EXPECT_EQ(commit.status, 1);
    EXPECT_NE(commit.err.find("live-secret-literal"), std::string::npos) << commit.err;
    // No "linted" in the output shows the gate failed the commit before any of the foreign hook's
    // steps ran.
    EXPECT_EQ(commit.err.find("linted"), std::string::npos) << commit.err;

    g.repo.write_and_stage("src/pay.ts", "export const key = process.env.PAY_KEY;\n");
    BinaryRun clean = run_program("git", {"commit", "-q", "-m", "x"}, env);
    EXPECT_EQ(clean.status, 0) << clean.err;
    // On a clean commit the foreign steps still run. "never" must not appear, because the
    // function's exit ends the hook.
    EXPECT_NE(clean.err.find("linted\n"), std::string::npos) << clean.err;
    EXPECT_EQ(clean.err.find("never"), std::string::npos) << clean.err;
  }
}

TEST(InstallHooks, ConfigurationTheHookNeverReadsIsFlagged) {
  GateRepo g;
  g.repo.write("conf/tidewall.toml", "baseline = [\"no-stubs\"]\n");
  const std::string conventional = g.repo.str() + "/.tidewall/config.toml";
  // The hook always reads the conventional path, so a config given elsewhere is reported. When the
  // conventional file is also missing, the warning says commits are not gated at all.
  BinaryRun elsewhere = g.run({"install-hooks", "--config", "conf/tidewall.toml"});
  EXPECT_EQ(elsewhere.out, "tidewall: pre-commit hook created (" + g.repo.str() + "/.git/hooks/pre-commit)\n");
  EXPECT_EQ(elsewhere.err, "tidewall: WARNING — the pre-commit hook gates commits only through " + conventional +
                               ", which does not exist: commits are NOT gated with conf/tidewall.toml\n");
  EXPECT_EQ(elsewhere.status, 0);

  g.write_config("baseline = [\"no-stubs\"]\n");
  EXPECT_EQ(g.run({"install-hooks", "--config", "conf/tidewall.toml"}).err,
            "tidewall: WARNING — the pre-commit hook gates commits only through " + conventional +
                ", not through conf/tidewall.toml\n");
  // The conventional file, however it is spelled, gets no warning.
  EXPECT_EQ(g.run({"install-hooks", "--config", "./.tidewall/../.tidewall/config.toml"}).err, "");
  // A path through a link in home resolves to the same conventional file, so it gets no warning
  // either.
  fs::create_symlink(g.repo.path(), g.home.path() / "link");
  EXPECT_EQ(g.run({"install-hooks", "--config", g.home.str() + "/link/.tidewall/config.toml"}).err, "");
}

TEST(InstallSkills, InstalledSkippedUpdatedFromTheEngineRoot) {
  GateRepo g;
  TempDir engine;
  engine.write("hooks/session-start.sh", "#!/bin/sh\n");
  engine.write("skills/alpha/SKILL.md", "v1\n");
  // A plain file under skills/ is not a skill. Only the alpha folder is installed.
  engine.write("skills/README.txt", "not a skill\n");
  g.extra_env["TIDEWALL_ENGINE_ROOT"] = engine.str();

  EXPECT_EQ(g.run({"install-skills"}).out, "tidewall: skill alpha — installed\n");
  EXPECT_EQ(g.home.read(".claude/skills/alpha/SKILL.md"), "v1\n");
  engine.write("skills/alpha/SKILL.md", "v2\n");
  // A changed skill is left as it is ("skipped") unless --force is given, which reports "updated"
  // and overwrites it.
  EXPECT_EQ(g.run({"install-skills"}).out, "tidewall: skill alpha — skipped\n");
  EXPECT_EQ(g.home.read(".claude/skills/alpha/SKILL.md"), "v1\n");
  EXPECT_EQ(g.run({"install-skills", "--force"}).out, "tidewall: skill alpha — updated\n");
  EXPECT_EQ(g.home.read(".claude/skills/alpha/SKILL.md"), "v2\n");

  TempDir empty;
  // An engine root with no skills folder is not an error. It prints "no skills to install" and
  // exits 0.
  g.extra_env["TIDEWALL_ENGINE_ROOT"] = empty.str();
  BinaryRun none = g.run({"install-skills"});
  EXPECT_EQ(none.out, "tidewall: no skills to install\n");
  EXPECT_EQ(none.status, 0);
}

TEST(InstallSkills, BuiltBinaryFindsTheSkillsShippedInThisCheckout) {
  GateRepo g;
  // Without TIDEWALL_ENGINE_ROOT, the built binary finds the skills that ship with this checkout.
  BinaryRun run = g.run({"install-skills"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("tidewall: skill commit-gate — installed\n"), std::string::npos) << run.out;
  EXPECT_TRUE(g.home.exists(".claude/skills/commit-gate/SKILL.md"));
}

}  // namespace
}  // namespace tidewall::testing

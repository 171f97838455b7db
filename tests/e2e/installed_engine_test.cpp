// The program as a user installs it: `cmake --install` into a prefix, the linked binary on PATH,
// used in a bare project that has no rules/ folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

class InstalledEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    BinaryEnv env{home.path(), prefix.path(), "/usr/local/bin:/usr/bin:/bin", {}};
    BinaryRun install = run_program(TIDEWALL_CMAKE, {"--install", TIDEWALL_BUILD_DIR, "--prefix", prefix.str()}, env);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
  }

  // The installed program found through PATH, as a shell finds it; the pinned Node tools are the
  // project's own (linked into its node_modules/.bin), never on PATH.
  BinaryRun tidewall(const std::vector<std::string>& args, const fs::path& cwd) const {
    BinaryEnv env{home.path(), cwd, prefix.str() + "/bin:/usr/local/bin:/usr/bin:/bin", {}};
    return run_program("tidewall", args, env);
  }

  TempDir prefix;
  TempDir home;
};

TEST_F(InstalledEngine, OneEngineRootUnderThePrefixLinkedIntoBin) {
  const fs::path engine = prefix.path() / "lib/tidewall";
  ASSERT_TRUE(fs::is_symlink(prefix.path() / "bin/tidewall"));
  EXPECT_EQ(fs::read_symlink(prefix.path() / "bin/tidewall"), "../lib/tidewall/bin/tidewall");
  for (const char* rel :
       {"bin/tidewall", "hooks/session-start.sh", "hooks/edit-hook.sh", "hooks/commit-hook.sh",
        "skills/commit-gate/SKILL.md", "rules/baseline/ast/tidewall-canary.yml", "rules/baseline/fixtures/ast-rules.ts",
        "rules/baseline/fixtures/checker-outputs/tsc.txt", "rules/ux/ast/ux-div-onclick.yml"}) {
    EXPECT_TRUE(fs::exists(engine / rel)) << rel;
  }
  struct stat st;
  ASSERT_EQ(::stat((engine / "hooks/edit-hook.sh").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR) << "the hook scripts stay executable";

  BinaryRun skills = tidewall({"install-skills"}, home.path());
  EXPECT_EQ(skills.out, "tidewall: skill commit-gate — installed\n");
  EXPECT_EQ(skills.status, 0);
  EXPECT_TRUE(home.exists(".claude/skills/commit-gate/SKILL.md"));
}

TEST_F(InstalledEngine, ABareProjectMadeByInitGetsTheBuiltInAstRulesAndPassesItsSelfTest) {
  GateRepo project;  // its node_modules/.bin holds the pinned ast-grep, like a project that installed it
  project.repo.write("package.json", "{\"name\": \"shop\", \"private\": true}\n");
  project.repo.write("src/cart.ts", "export function load(): void {\n  try {\n    run();\n  } catch (e) {}\n}\n");
  BinaryRun init = tidewall({"init"}, project.repo.path());
  ASSERT_EQ(init.status, 0) << init.err;
  ASSERT_FALSE(project.repo.exists("rules")) << "nothing of the engine is copied into the project";

  BinaryRun edited = tidewall({"--file", "src/cart.ts", "--config", ".tidewall/config.toml"}, project.repo.path());
  EXPECT_EQ(edited.status, 1) << edited.err;
  EXPECT_NE(edited.err.find("── ast ──"), std::string::npos) << edited.err;
  EXPECT_NE(edited.err.find("empty-catch-swallow"), std::string::npos) << edited.err;

  BinaryRun selftest = tidewall({"--self-test", "--config", ".tidewall/config.toml"}, project.repo.path());
  EXPECT_EQ(selftest.err.find("FAIL"), std::string::npos) << selftest.err;
  EXPECT_NE(selftest.err.find("OK ast-grep canary ("), std::string::npos) << selftest.err;
  EXPECT_NE(selftest.err.find("OK parser tsc\n"), std::string::npos) << selftest.err;
  EXPECT_EQ(selftest.status, 0);
}

}  // namespace
}  // namespace tidewall::testing

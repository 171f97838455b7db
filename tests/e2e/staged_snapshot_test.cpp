// The checkers judge what is staged: an unstaged edit neither blocks a clean staged change nor
// excuses a broken one, and the working tree and the index come out of the run untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "e2e/e2e_support.hpp"
#include "support/pinned_tools.hpp"
#include "util/sha.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSnapshotTsconfig = R"({
  "compilerOptions": { "strict": true, "target": "ES2022", "module": "ESNext",
                       "moduleResolution": "Bundler", "noEmit": true },
  "include": ["src"]
}
)";
constexpr const char* kGoodOs = "export function cores(): number {\n  return 4;\n}\n";
constexpr const char* kBrokenOs = "export function cores(): number {\n  const n: number = \"four\";\n  return n;\n}\n";

// Every file of the working tree outside .git, the cache and node_modules, by content, plus what
// git says of the index and of the unstaged change: a fingerprint of everything a user owns.
std::string user_state(const GateRepo& g) {
  std::string state;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(g.repo.path()); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().filename().string();
    if (it->is_directory() && (name == ".git" || name == "cache" || name == "node_modules")) {
      it.disable_recursion_pending();
      continue;
    }
    // The incident log is the program's own, written by a blocked commit.
    if (it->is_regular_file() && name != "stats.jsonl") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    state += fs::relative(file, g.repo.path()).string() + " " +
             util::sha256_hex(g.repo.read(fs::relative(file, g.repo.path()).string())) + "\n";
  }
  return state + g.repo.git({"ls-files", "-s"}) + g.repo.git({"diff"}) + g.repo.git({"status", "--porcelain"});
}

class StagedSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    TIDEWALL_REQUIRE_PINNED_TOOLS("tsc");
    ASSERT_TRUE(g.link_node_tool("tsc"));
    g.write_config("baseline = [\"no-stubs\"]\n[checkers.tsc]\n");
    g.repo.write_and_stage(".gitignore", "node_modules/\n.tidewall/stats.jsonl\n");
    g.repo.write_and_stage("tsconfig.json", kSnapshotTsconfig);
    g.repo.write_and_stage("src/util/os.ts", kGoodOs);
    g.repo.write_and_stage("src/app.ts", "import { cores } from \"./util/os\";\nexport const n = cores();\n");
    g.repo.git({"add", ".tidewall/config.toml"});
    g.repo.commit("start");
  }
  GateRepo g;
};

TEST_F(StagedSnapshot, UnstagedTypeErrorDoesNotBlockACleanStagedChange) {
  g.repo.write_and_stage("src/app.ts", "import { cores } from \"./util/os\";\nexport const m = cores() + 1;\n");
  g.repo.write("src/util/os.ts", kBrokenOs);  // work in progress, not staged
  std::string before = user_state(g);

  BinaryRun run = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("tsc-TS2322"), std::string::npos) << run.err;
  EXPECT_EQ(user_state(g), before);

  // The snapshot is kept and updated: the next commit reads what is staged then.
  g.repo.write_and_stage("src/app.ts", "import { cores } from \"./util/os\";\nexport const k: string = cores();\n");
  BinaryRun second = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("src/app.ts:2"), std::string::npos) << second.err;
  EXPECT_EQ(second.err.find("src/util/os.ts"), std::string::npos) << second.err;
}

TEST_F(StagedSnapshot, StagedTypeErrorBlocksEvenWhenTheWorkingCopyIsFixed) {
  g.repo.write_and_stage("src/util/os.ts", kBrokenOs);
  g.repo.write("src/util/os.ts", kGoodOs);  // fixed in the editor, the fix not staged
  std::string before = user_state(g);

  BinaryRun run = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(run.status, 1);
  // Reported at the repository's path, not the snapshot's.
  std::string finding = report_finding("HIGH", kYellow, "tsc-TS2322", "src/util/os.ts:2", "", "");
  EXPECT_NE(run.err.find(finding.substr(0, finding.find('\n') + 1)), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("index-snapshot"), std::string::npos) << run.err;
  EXPECT_EQ(user_state(g), before);

  // Everything staged agrees with the working tree again: the checkers read the project in place.
  g.repo.stage("src/util/os.ts");
  BinaryRun clean = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(clean.status, 0) << clean.err;
}

}  // namespace
}  // namespace tidewall::testing

// The checker stage seen from the binary: the health file, a missing tool failing open and
// turning into a CHECKER OFF warning, and the diff-shape checker blocking a sprawling commit.
#include <gtest/gtest.h>

#include "e2e/e2e_support.hpp"
#include "util/fs.hpp"

namespace tidewall::testing {
namespace {

// The fixture stages one clean file under src/ui, so any file staged elsewhere makes the commit
// span a second area.
class CheckerStage : public ::testing::Test {
 protected:
  void SetUp() override { g.repo.write_and_stage("src/ui/clean.ts", "export const ok = 1;\n"); }

  // An absent health file reads as an empty string, so find() checks on it simply fail instead of
  // throwing.
  std::string health() const {
    return util::read_file_text(g.repo.str() + "/.tidewall/cache/checker-health.json").value_or("");
  }

  GateRepo g;
};

// An empty [checkers] table runs no tools. A --staged run still writes an empty checkers map and a
// cache .gitignore of "*", while a --file run at commit tier writes neither.
TEST_F(CheckerStage, EmptyCheckerTableStillKeepsTheHealthFileOnCommitRunsOnly) {
  g.write_config("baseline = [\"no-stubs\"]\n[checkers]\n");

  BinaryRun edit = g.run({"--file", "src/ui/clean.ts", "--config", g.config(), "--tier", "commit"});
  EXPECT_EQ(edit.status, 0) << edit.err;
  EXPECT_FALSE(g.repo.exists(".tidewall/cache/checker-health.json")) << "the edit hook never touches checker health";

  BinaryRun staged = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(staged.status, 0) << staged.err;
  EXPECT_EQ(staged.err, "");
  EXPECT_EQ(g.repo.read(".tidewall/cache/.gitignore"), "*\n");
  EXPECT_EQ(health(), "{\n  \"version\": 1,\n  \"checkers\": {}\n}\n");
}

TEST_F(CheckerStage, MissingToolFailsOpenAndSecondRunSaysCheckerOff) {
  g.write_config("baseline = [\"no-stubs\"]\n[checkers.tsc]\n");
  // Because tsconfig.json exists, the only reason left for skipping is the missing compiler.
  g.repo.write("tsconfig.json", "{}\n");  // the project is set up; only the compiler is missing
  const std::string skipped = "⚠ TIDEWALL: skipped: tsc (no tsc binary (local or PATH))\n";

  BinaryRun first = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, skipped);

  // The failure count persists in the health file between runs. The second consecutive skip
  // repeats the skip line and adds the CHECKER OFF warning quoting the last error, but the exit
  // status stays 0.
  BinaryRun second = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, skipped +
                            "⚠ TIDEWALL: CHECKER OFF: tsc infra-failed 2 consecutive commit runs — its checks are NOT "
                            "gating (fail-open). Last error: skipped: no tsc binary (local or PATH)\n");
  EXPECT_NE(health().find("\"consecutiveFailures\": 2"), std::string::npos) << health();
}

// With maxDirs = 1, the staged src/ui and src/cart files make 2 areas, so the staged run blocks
// with status 1.
TEST_F(CheckerStage, DiffShapeBlocksACommitSpanningTooManyAreas) {
  g.write_config("baseline = [\"no-stubs\"]\n[checkers.diff-shape]\nmaxDirs = 1\n");
  g.repo.write_and_stage("src/cart/total.ts", "export const total = 2;\n");

  // A --file run checks one file only, so the same limit never fires there.
  BinaryRun one_area = g.run({"--file", "src/cart/total.ts", "--config", g.config(), "--tier", "commit"});
  EXPECT_EQ(one_area.status, 0) << "a single file never spans areas: " << one_area.err;

  BinaryRun run = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(run.status, 1);
  // These are ANSI escape codes, since the finding is matched byte for byte, colours included. The
  // finding is anchored at the first file, and its areas are listed sorted.
  const std::string reset = "\x1b[0m", bold = "\x1b[1m", dim = "\x1b[2m", yellow = "\x1b[33m";
  std::string expected_finding = bold + "── checker:diff-shape ──" + reset + "\n" + bold + yellow + "[HIGH]" + reset +
                                 " " + bold + "diff-shape-mixed-concerns" + reset + " " + dim + "src/cart/total.ts:1" +
                                 reset + "\n  " + dim + "×" + reset + " staged files span 2 areas (max 1)\n  " + bold +
                                 "✓" + reset + " Split into focused commits. Areas: src/cart, src/ui\n\n";
  EXPECT_NE(run.err.find(expected_finding), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tidewall::testing

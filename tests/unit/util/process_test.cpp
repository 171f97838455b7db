#include "util/process.hpp"

#include <gtest/gtest.h>

namespace tidewall::util {
namespace {

ProcessResult run_sh(const std::string& script, std::filesystem::path cwd = {}) {
  auto result = run_process({{"sh", "-c", script}, cwd, std::nullopt});
  EXPECT_TRUE(result) << result.error().text();
  return result ? *result : ProcessResult{};
}

TEST(RunProcess, DrainsLargeInterleavedStreamsWithoutBlocking) {
  // Each stream far exceeds a pipe buffer; reading one to EOF first would deadlock.
  ProcessResult r = run_sh(
      "i=0; while [ $i -lt 2000 ]; do echo out-line-$i-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; "
      "echo err-line-$i-yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy >&2; i=$((i+1)); done");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2000);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2000);
  EXPECT_TRUE(r.out.starts_with("out-line-0-"));
  EXPECT_TRUE(r.err.ends_with("yy\n"));
}

TEST(RunProcess, ReportsExitCodeSignalAndWorkingDirectory) {
  EXPECT_EQ(run_sh("exit 3").exit_code, 3);
  ProcessResult killed = run_sh("kill -9 $$");
  EXPECT_FALSE(killed.exit_code.has_value());
  EXPECT_EQ(killed.signal, 9);
  EXPECT_EQ(run_sh("pwd", "/usr").out, "/usr\n");
}

TEST(RunProcess, ChildSeesEmptyStdin) { EXPECT_EQ(run_sh("cat; echo done").out, "done\n"); }

TEST(RunProcess, MissingProgramOrDirectoryIsASpawnError) {
  auto missing = run_process({{"tidewall-no-such-program-xyz"}, {}, std::nullopt});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail, "No such file or directory");
  auto bad_cwd = run_process({{"true"}, "/no/such/dir/anywhere", std::nullopt});
  EXPECT_FALSE(bad_cwd);
}

TEST(RunProcess, TimeoutKillsTheChildAndItsChildren) {
  auto result = run_process({{"sh", "-c", "sleep 30 & sleep 30; echo never"}, {}, std::chrono::milliseconds(300)});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timed_out);
  EXPECT_FALSE(result->exit_code.has_value());
  EXPECT_EQ(result->out, "");
}

}  // namespace
}  // namespace tidewall::util

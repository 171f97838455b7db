/*
 * Checks how the engine root is found. engine_root_from_executable follows a symbolic link to the
 * real binary and climbs to the nearest directory that holds hooks/session-start.sh. Without that
 * marker it falls back to the directory of the path exactly as given. find_engine_root takes an
 * explicit root unchecked and otherwise works from the executable.
 */
#include "install/engine_root.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_repo.hpp"

namespace tidewall::install {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(EngineRoot, FollowsALinkedExecutableBackToItsCheckout) {
  TempDir dir;
  dir.write("checkout/hooks/session-start.sh", "#!/bin/sh\n");
  dir.write("checkout/build/tidewall", "");
  // A hooks directory beside the binary that lacks session-start.sh must not end the climb at
  // build.
  dir.write("checkout/build/hooks/edit-hook.sh", "not the marker\n");
  fs::create_directories(dir.path() / "bin");
  fs::create_symlink(dir.path() / "checkout/build/tidewall", dir.path() / "bin/tidewall");

  // The expected side is canonical because the search runs on the resolved link target, and the
  // temporary directory may itself sit behind a link.
  EXPECT_EQ(engine_root_from_executable(dir.path() / "bin/tidewall"), fs::canonical(dir.path() / "checkout"));
}

TEST(EngineRoot, WithoutAMarkerItIsTheExecutablesOwnDirectory) {
  TempDir dir;
  dir.write("real/tidewall", "");
  fs::create_directories(dir.path() / "bin");
  fs::create_symlink(dir.path() / "real/tidewall", dir.path() / "bin/tidewall");

  // No marker anywhere, so the result is bin, the link's own directory, and not real, where the
  // link points.
  EXPECT_EQ(engine_root_from_executable(dir.path() / "bin/tidewall"), dir.path() / "bin") << "the unresolved directory";
  EXPECT_EQ(engine_root_from_executable(dir.path() / "missing/tidewall"), dir.path() / "missing");
  // A bare name has an empty parent path, which is reported as ".".
  EXPECT_EQ(engine_root_from_executable("tidewall"), fs::path("."));
}

TEST(EngineRoot, TheVariableWinsUncheckedEvenWhenEmpty) {
  const fs::path executable = TIDEWALL_SOURCE_DIR "/build/tidewall";
  EXPECT_EQ(find_engine_root("/no/such/engine", executable), fs::path("/no/such/engine"));
  EXPECT_EQ(find_engine_root("", executable), fs::path());
  // With neither a root nor an executable, the result is ".".
  EXPECT_EQ(find_engine_root(std::nullopt, std::nullopt), fs::path("."));
}

TEST(EngineRoot, TheRunningProgramFindsTheSourceTreeItWasBuiltIn) {
  const fs::path source = fs::canonical(TIDEWALL_SOURCE_DIR);
  const fs::path self = fs::canonical("/proc/self/exe");
  // std::mismatch walks the path components. The source tree is a prefix of the binary's path only
  // if the walk reaches source.end().
  auto [end, _] = std::mismatch(source.begin(), source.end(), self.begin(), self.end());
  if (end != source.end()) GTEST_SKIP() << "the test program was built outside the source tree";
  ASSERT_TRUE(fs::exists(source / "hooks/session-start.sh"));
  EXPECT_EQ(find_engine_root(std::nullopt, running_executable()), source);
}

}  // namespace
}  // namespace tidewall::install

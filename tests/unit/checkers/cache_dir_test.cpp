/*
 * Checks that ensure_cache_dir creates a cache directory, with any missing parents, inside the
 * configuration directory and writes a .gitignore of "*" there. A second call must leave an
 * existing .gitignore alone, and a configuration path that is a regular file must give an io error
 * naming blocked/cache.
 */
#include "checkers/cache_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_repo.hpp"

namespace tidewall::checkers {
namespace {

using testing::TempDir;

TEST(EnsureCacheDir, CreatesTheDirectoryWithAnIgnoreFileOnce) {
  TempDir dir;
  const std::string config_dir = (dir.path() / "deep/.tidewall").string();
  auto cache = ensure_cache_dir(config_dir);
  ASSERT_TRUE(cache) << cache.error().text();
  EXPECT_EQ(*cache, dir.path() / "deep/.tidewall/cache");
  EXPECT_EQ(dir.read("deep/.tidewall/cache/.gitignore"), "*\n");

  // Changed contents that survive the next call show the ignore file is written only when it is
  // absent.
  dir.write("deep/.tidewall/cache/.gitignore", "tsc-*.tsbuildinfo\n");
  ASSERT_TRUE(ensure_cache_dir(config_dir));
  EXPECT_EQ(dir.read("deep/.tidewall/cache/.gitignore"), "tsc-*.tsbuildinfo\n");

  dir.write("blocked", "a file where the configuration directory should be");
  auto failed = ensure_cache_dir((dir.path() / "blocked").string());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, util::CoreError::Kind::io);
  EXPECT_NE(failed.error().detail.find("blocked/cache"), std::string::npos) << failed.error().detail;
}

}  // namespace
}  // namespace tidewall::checkers

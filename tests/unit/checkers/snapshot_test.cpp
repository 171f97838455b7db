/*
 * Tests the index snapshot. update_index_snapshot copies the staged contents of a repository into
 * a tree under the config directory's cache. repository_path maps a path that a tool reports
 * against that tree back to a path in the repository. The first test runs three snapshot calls,
 * one after another, on the same TempRepo: a build, an in-place update and a rebuild after the
 * manifest is removed. Each call starts from the tree the previous call left. The second test uses
 * fixed strings and no repository.
 */
#include "checkers/snapshot.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_repo.hpp"
#include "unit/checkers/checker_project.hpp"
#include "util/fs.hpp"

namespace tidewall::checkers {
namespace {

namespace fs = std::filesystem;

// Reads a file through the snapshot tree. A missing or unreadable file yields "<unreadable>"
// rather than an empty string, so a failed EXPECT_EQ shows that the read failed and does not look
// like an empty file.
std::string snapshot_read(const IndexSnapshot& snapshot, const std::string& rel) {
  return util::read_file(snapshot.tree / rel).value_or("<unreadable>");
}

// The index and the working tree are made to differ. src/a.ts is staged with one text and then
// overwritten in the working copy. bin/run.sh gets its executable bit only in the index. The
// config file and node_modules are written but never staged. Each expectation below can therefore
// tell which source the snapshot copied from.
TEST(IndexSnapshot, MirrorsTheIndexNotTheWorkingTreeAndUpdatesInPlace) {
  testing::TempRepo repo;
  repo.write_and_stage("src/a.ts", "staged a\n");
  repo.write_and_stage("src/old/b.ts", "staged b\n");
  repo.write_and_stage("bin/run.sh", "#!/bin/sh\n");
  repo.git({"update-index", "--chmod=+x", "bin/run.sh"});
  repo.write("src/a.ts", "working copy a\n");
  repo.write(".tidewall/depcruise.cjs", "module.exports = {};\n");
  repo.write("node_modules/.bin/tool", "tool\n");
  config::ResolvedConfig config = testing::project_config(repo.path());

  // First call: no snapshot exists yet, so the whole tree is built from the index.
  auto first = update_index_snapshot(config, kEnv);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(snapshot_read(*first, "src/a.ts"), "staged a\n");
  EXPECT_EQ(snapshot_read(*first, "src/old/b.ts"), "staged b\n");
  struct stat st {};
  ASSERT_EQ(::stat((first->tree / "bin/run.sh").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR) << "an executable stays executable";
  // node_modules is linked to the repository's own directory rather than copied, so tools run in
  // the tree can resolve installed packages.
  EXPECT_EQ(fs::read_symlink(first->tree / "node_modules"), repo.path() / "node_modules");
  // The config directory's files come from disk even though they are unstaged: depcruise.cjs was
  // written with repo.write, not staged.
  EXPECT_EQ(util::read_file(fs::path(first->configDir) / "depcruise.cjs").value_or(""), "module.exports = {};\n");
  EXPECT_TRUE(util::path_exists(fs::path(first->configDir) / "cache"));
  // The tree must sit under config.configDir's cache; the tamper step below depends on this when
  // it writes into .tidewall/cache/index-snapshot/tree directly.
  EXPECT_TRUE(first->tree.string().starts_with(config.configDir + "/cache/"));
  EXPECT_EQ(repo.read("src/a.ts"), "working copy a\n") << "the working tree is never written";

  // An unchanged file is left as it is; a changed one is rewritten; a removed one goes, with the
  // folder it leaves empty.
  fs::file_time_type kept_time = fs::last_write_time(first->tree / "bin/run.sh");
  // Changes only the index: a.ts is restaged with new text and b.ts is unstaged, which leaves
  // src/old with no staged files.
  repo.write_and_stage("src/a.ts", "staged again\n");
  repo.git({"rm", "-q", "--cached", "src/old/b.ts"});
  auto second = update_index_snapshot(config, kEnv);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(snapshot_read(*second, "src/a.ts"), "staged again\n");
  EXPECT_FALSE(util::path_exists(second->tree / "src/old/b.ts"));
  EXPECT_FALSE(util::path_exists(second->tree / "src/old"));
  // An unchanged modification time shows that run.sh was not rewritten on the second call.
  EXPECT_EQ(fs::last_write_time(second->tree / "bin/run.sh"), kept_time);

  // A snapshot someone tampered with (no record of what it holds) is rebuilt whole.
  fs::remove(second->tree.parent_path() / "manifest");
  // Writes a file that no index entry and no manifest accounts for. It can only disappear if the
  // missing manifest forces a rebuild from scratch.
  repo.write(".tidewall/cache/index-snapshot/tree/stray.ts", "stray\n");
  auto rebuilt = update_index_snapshot(config, kEnv);
  ASSERT_TRUE(rebuilt) << rebuilt.error().text();
  EXPECT_FALSE(util::path_exists(rebuilt->tree / "stray.ts"));
  EXPECT_EQ(snapshot_read(*rebuilt, "src/a.ts"), "staged again\n");
}

// repository_path is given a snapshot whose tree is /repo/.tidewall/cache/index-snapshot/tree and
// a repository root of /repo.
TEST(IndexSnapshot, ReportedPathsMapBackToTheRepository) {
  IndexSnapshot snapshot{"/repo/.tidewall/cache/index-snapshot/tree", "/repo/.tidewall/cache/index-snapshot/config"};
  struct Case {
    const char* reported;
    const char* want;
  };
  // Worked example for the third case: the four ".." segments climb from .../index-snapshot/tree
  // to /repo, so the path resolves to /repo/node_modules/x/index.d.ts and is reported relative to
  // /repo. A path that is already relative is kept. An absolute path inside the tree loses the
  // tree prefix. An absolute path outside both the tree and /repo comes back unchanged.
  constexpr Case kCases[] = {
      {"src/a.ts", "src/a.ts"},
      {"/repo/.tidewall/cache/index-snapshot/tree/src/a.ts", "src/a.ts"},
      {"../../../../node_modules/x/index.d.ts", "node_modules/x/index.d.ts"},
      {"/elsewhere/lib.d.ts", "/elsewhere/lib.d.ts"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reported);
    EXPECT_EQ(repository_path(c.reported, snapshot, "/repo"), c.want);
  }
}

}  // namespace
}  // namespace tidewall::checkers

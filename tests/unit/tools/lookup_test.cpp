/*
 * Tests tool lookup. find_local_tool looks only in the root's own node_modules/.bin. find_tool
 * prefers that local copy and otherwise accepts a program on the search path only when its
 * --version succeeds. find_seamprobe walks an ordered list of candidates: the bin setting, the
 * environment value, the engine root, then the repository's release and debug builds. Every test
 * builds its fixtures in a fresh TempDir, and the environment is passed explicitly, never read
 * from this process.
 */
#include "tools/lookup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "util/json.hpp"

namespace tidewall::tools {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_script;

TEST(FindLocalTool, LooksOnlyInTheRootsOwnBinDirectory) {
  TempDir dir;
  // knip exists only in the parent's node_modules, one level above the root being searched.
  write_script(dir, "node_modules/.bin/knip", "#!/bin/sh\n");
  write_script(dir, "repo/node_modules/.bin/jscpd", "#!/bin/sh\n");
  fs::create_directories(dir.path() / "repo/node_modules/.bin");
  // A link to an existing file is accepted, and the link's own path is returned rather than its
  // target; the link at the next line points nowhere and is rejected.
  fs::create_symlink(dir.path() / "repo/node_modules/.bin/jscpd", dir.path() / "repo/node_modules/.bin/linked");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "repo/node_modules/.bin/dangling");
  const std::string repo = (dir.path() / "repo").string();

  EXPECT_EQ(find_local_tool(repo, "jscpd"), dir.path() / "repo/node_modules/.bin/jscpd");
  EXPECT_EQ(find_local_tool(repo, "linked"), dir.path() / "repo/node_modules/.bin/linked");
  EXPECT_EQ(find_local_tool(repo, "knip"), std::nullopt) << "a parent's node_modules is never consulted";
  EXPECT_EQ(find_local_tool(repo, "dangling"), std::nullopt);
}

TEST(FindTool, PrefersTheLocalCopyThenAWorkingOneOnThePath) {
  TempDir dir;
  // The working tsc answers --version, while the broken one exits 1.
  write_script(dir, "good/tsc", "#!/bin/sh\necho 'Version 5.9.3'\n");
  write_script(dir, "broken/tsc", "#!/bin/sh\nexit 1\n");
  write_script(dir, "local/node_modules/.bin/tsc", "#!/bin/sh\n");
  fs::create_directories(dir.path() / "bare");
  const std::string local = (dir.path() / "local").string();
  const std::string bare = (dir.path() / "bare").string();

  // The chosen directory comes first on the search path, followed by the system directories.
  auto on_path = [](const fs::path& dir) {
    model::Environment env;
    env.searchPath = dir.string() + ":/usr/bin:/bin";
    return env;
  };
  auto found = find_tool(local, "tsc", on_path(dir.path() / "good"));
  ASSERT_TRUE(found);
  // The local copy wins even though a working tsc sits on the path, and it is reported by its full
  // path.
  EXPECT_EQ(found->program, (dir.path() / "local/node_modules/.bin/tsc").string());
  EXPECT_EQ(found->provenance, "local");
  found = find_tool(bare, "tsc", on_path(dir.path() / "good"));
  ASSERT_TRUE(found);
  // A tool found on the path is returned by its bare name, not a resolved path.
  EXPECT_EQ(found->program, "tsc");
  EXPECT_EQ(found->provenance, "path");
  EXPECT_FALSE(find_tool(bare, "tsc", on_path(dir.path() / "broken")))
      << "a tsc whose --version fails counts as missing";
  model::Environment nothing;
  nothing.searchPath = bare;
  // The only directory on the search path holds no tsc, so nothing is found.
  EXPECT_FALSE(find_tool(bare, "tsc", nothing));
}

TEST(FindSeamprobe, TriesTheCandidatesInOrder) {
  TempDir dir;
  const fs::path root = dir.path() / "repo";
  const fs::path engine = dir.path() / "engine";
  const fs::path from_env = dir.path() / "env-seamprobe";
  dir.write("repo/tools/custom-probe", "");
  dir.write("env-seamprobe", "");
  dir.write("engine/bin/seamprobe", "");
  dir.write("repo/tools/seamprobe/target/release/seamprobe", "");
  dir.write("repo/tools/seamprobe/target/debug/seamprobe", "");
  dir.write("elsewhere/probe", "");

  struct Case {
    std::string_view name;
    nlohmann::json settings;
    std::optional<std::string> env;
    bool engine_has_binary;
    bool release_built;
    std::optional<fs::path> want;
  };
  // An empty settings object gives no bin setting at all.
  const nlohmann::json none = nlohmann::json::object();
  // The cases follow the lookup order: the bin setting (relative to the root or kept absolute) is
  // tried first. Next comes the variable, skipped when it names no file, then the engine root's
  // bin/seamprobe, then the release build and finally the debug build.
  const Case cases[] = {
      {"bin setting relative to the root",
       {{"bin", "tools/custom-probe"}},
       from_env.string(),
       true,
       true,
       root / "tools/custom-probe"},
      {"absolute bin stays absolute",
       {{"bin", (dir.path() / "elsewhere/probe").string()}},
       {},
       true,
       true,
       dir.path() / "elsewhere/probe"},
      {"missing bin falls through to the variable", {{"bin", "tools/gone"}}, from_env.string(), true, true, from_env},
      {"bin of the wrong kind is ignored", {{"bin", 7}}, from_env.string(), true, true, from_env},
      {"empty variable is skipped", none, "", true, true, engine / "bin/seamprobe"},
      {"variable naming a missing file", none, (dir.path() / "gone").string(), true, true, engine / "bin/seamprobe"},
      {"release build", none, {}, false, true, root / "tools/seamprobe/target/release/seamprobe"},
      {"debug build last", none, {}, false, false, root / "tools/seamprobe/target/debug/seamprobe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Environment env;
    env.seamprobeBin = c.env;
    // When a case has no engine binary, the engine root points at a directory that was never
    // created.
    env.engineRoot = c.engine_has_binary ? engine : dir.path() / "empty";
    // The release build is hidden by renaming it away so the debug build is reached. EXPECT rather
    // than ASSERT guarantees the rename back below always runs, so later cases still see the
    // release build.
    if (!c.release_built) fs::rename(root / "tools/seamprobe/target/release", root / "tools/seamprobe/target/off");
    // The setting reaches find_seamprobe through text_member; for bin 7 the expected result is the
    // variable's file, the same as if no setting were given.
    EXPECT_EQ(find_seamprobe(root.string(), util::text_member(c.settings, "bin"), env), c.want);
    if (!c.release_built) fs::rename(root / "tools/seamprobe/target/off", root / "tools/seamprobe/target/release");
  }

  // With both builds removed and neither a setting nor a variable given, no candidate remains.
  fs::remove_all(root / "tools/seamprobe");
  model::Environment env;
  env.engineRoot = dir.path() / "empty";
  EXPECT_EQ(find_seamprobe(root.string(), std::nullopt, env), std::nullopt);
}

}  // namespace
}  // namespace tidewall::tools

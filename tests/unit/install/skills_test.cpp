/*
 * Tests install_skills, which copies each skill directory from a source into a destination and
 * returns one (name, outcome) pair per skill. The Engine fixture builds one skill plus a plain
 * file that must not be copied. Without force an existing skill is skipped. With force its files
 * are overwritten, taking the source's permissions, while files only the user added stay. A
 * missing or non-directory source means nothing to do. A file in a skill's place stops a forced
 * install with an io error. A symlinked skill directory is ignored, and a symlinked file inside a
 * skill is copied as a regular file.
 */
#include "install/skills.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_repo.hpp"

namespace tidewall::install {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Pairs = std::vector<std::pair<std::string, SkillOutcome>>;

// An engine root with one skill "alpha" (a nested tree and an executable script) and a plain
// file beside it that is not a skill.
struct Engine {
  // Declared before source and destination, whose default initialisers read these paths, so the
  // member order must stay.
  TempDir engine;
  TempDir home;
  fs::path source = engine.path() / "skills";
  fs::path destination = home.path() / ".claude/skills";

  Engine() {
    engine.write("skills/alpha/SKILL.md", "---\nname: alpha\n---\nv1\n");
    engine.write("skills/alpha/scripts/check.sh", "#!/bin/sh\necho v1\n");
    // The exec bit lets the tests check that copies carry permission bits, not only content.
    fs::permissions(source / "alpha/scripts/check.sh", fs::perms::owner_exec, fs::perm_options::add);
    engine.write("skills/README.txt", "not a skill\n");
  }
};

TEST(InstallSkills, CopiesEachSkillTreeOnce) {
  Engine e;
  // The third argument is force; false leaves existing skills alone.
  auto first = install_skills(e.source, e.destination, false);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, (Pairs{{"alpha", SkillOutcome::installed}}));
  EXPECT_EQ(e.home.read(".claude/skills/alpha/SKILL.md"), "---\nname: alpha\n---\nv1\n");
  EXPECT_EQ(e.home.read(".claude/skills/alpha/scripts/check.sh"), "#!/bin/sh\necho v1\n");
  EXPECT_NE(fs::status(e.destination / "alpha/scripts/check.sh").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  // Only directories are skills; README.txt is not copied.
  EXPECT_FALSE(e.home.exists(".claude/skills/README.txt"));

  // Without force an installed skill is never touched, even when the source changed.
  e.engine.write("skills/alpha/SKILL.md", "v2\n");
  auto again = install_skills(e.source, e.destination, false);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (Pairs{{"alpha", SkillOutcome::skipped}}));
  EXPECT_EQ(e.home.read(".claude/skills/alpha/SKILL.md"), "---\nname: alpha\n---\nv1\n");
}

TEST(InstallSkills, ForceOverwritesButKeepsTheUsersOwnFiles) {
  Engine e;
  ASSERT_TRUE(install_skills(e.source, e.destination, false));
  e.engine.write("skills/alpha/SKILL.md", "v2\n");
  e.home.write(".claude/skills/alpha/notes.md", "mine\n");
  // A replaced file takes the source's permission bits, not only its content.
  fs::permissions(e.destination / "alpha/scripts/check.sh", fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);

  auto forced = install_skills(e.source, e.destination, true);
  ASSERT_TRUE(forced) << forced.error().text();
  EXPECT_EQ(*forced, (Pairs{{"alpha", SkillOutcome::updated}}));
  EXPECT_EQ(e.home.read(".claude/skills/alpha/SKILL.md"), "v2\n");
  // Force replaces files that come from the source but deletes nothing else in the skill
  // directory.
  EXPECT_EQ(e.home.read(".claude/skills/alpha/notes.md"), "mine\n");
  EXPECT_EQ(fs::status(e.destination / "alpha/scripts/check.sh").permissions(),
            fs::status(e.source / "alpha/scripts/check.sh").permissions());
}

TEST(InstallSkills, MissingSourceIsNothingToInstall) {
  TempDir dir;
  dir.write("skills", "a file, not a directory");
  // Neither a path that does not exist nor a regular file is an error. Both give an empty result
  // and create no destination.
  for (const fs::path& source : {dir.path() / "none", dir.path() / "skills"}) {
    SCOPED_TRACE(source.string());
    auto result = install_skills(source, dir.path() / "dest", true);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
  }
  EXPECT_FALSE(dir.exists("dest"));
}

TEST(InstallSkills, AFileInTheWayOfASkillIsAnError) {
  Engine e;
  e.home.write(".claude/skills/alpha", "a plain file named like the skill");
  // Without force a same-named entry is skipped even when it is a plain file.
  EXPECT_EQ(*install_skills(e.source, e.destination, false), (Pairs{{"alpha", SkillOutcome::skipped}}));

  // With force, making the skill directory fails; the detail starts with "mkdir" and the path, and
  // the file is left untouched.
  auto forced = install_skills(e.source, e.destination, true);
  ASSERT_FALSE(forced);
  EXPECT_EQ(forced.error().kind, util::CoreError::Kind::io);
  EXPECT_TRUE(forced.error().detail.starts_with("mkdir " + (e.destination / "alpha").string() + ": "))
      << forced.error().detail;
  EXPECT_EQ(e.home.read(".claude/skills/alpha"), "a plain file named like the skill");
}

TEST(InstallSkills, LinkedEntriesAreNotSkillsButLinkedFilesAreCopied) {
  Engine e;
  e.engine.write("elsewhere/beta/SKILL.md", "beta\n");
  // The beta link points at a directory outside the skills tree, and it is not treated as a skill.
  fs::create_directory_symlink(e.engine.path() / "elsewhere/beta", e.source / "beta");
  fs::create_symlink(e.engine.path() / "elsewhere/beta/SKILL.md", e.source / "alpha/shared.md");

  auto result = install_skills(e.source, e.destination, false);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(*result, (Pairs{{"alpha", SkillOutcome::installed}}));
  EXPECT_EQ(e.home.read(".claude/skills/alpha/shared.md"), "beta\n");
  // The linked file inside alpha arrives as a regular file holding the target's content.
  EXPECT_FALSE(fs::is_symlink(e.destination / "alpha/shared.md"));
}

}  // namespace
}  // namespace tidewall::install

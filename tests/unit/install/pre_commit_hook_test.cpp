/*
 * Tests install_pre_commit_hook and remove_pre_commit_hooks on throwaway repositories. The
 * installer writes kBlock byte for byte, placed after a leading shebang and comment lines, and
 * replaces any earlier or edited block wherever it sits. It reports created, appended, updated or
 * unchanged, and leaves the hook at mode 0755. Hook paths follow core.hooksPath, including the
 * step from husky's .husky/_ up to .husky, and a symlinked hook is written through its link.
 * Removal takes out only the marked block, keeps foreign bytes and mode, and deletes a file that
 * holds nothing but what the installer would create.
 */
#include "install/pre_commit_hook.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/environment.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::install {
namespace {

using testing::kEnv;

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempRepo;

// The block runs only inside a repository with .tidewall/config.toml. It looks for the engine in
// TIDEWALL_BIN, then node_modules/.bin, then PATH, and blocks the commit if none is found. Install
// and removal find the block by its BEGIN and END marker lines.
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

// The block as earlier releases wrote it; hooks that hold it are upgraded in place.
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

// The hook location relative to the repository root when core.hooksPath is unset.
constexpr std::string_view kHook = ".git/hooks/pre-commit";

// Masks st_mode with 07777 so file-type bits drop out and 0755 compares directly. A failed stat is
// recorded as a test failure and yields 0.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Used to prove the file was left in place. Writing a new file and renaming it over the old one
// would give a different inode.
ino_t inode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// A failure has already been recorded by EXPECT_TRUE; returning unchanged lets the calling test
// continue without reading an empty result.
HookOutcome install(const TempRepo& repo, const fs::path& want_path) {
  auto result = install_pre_commit_hook(repo.str(), kEnv);
  EXPECT_TRUE(result) << result.error().text();
  if (!result) return HookOutcome::unchanged;
  EXPECT_EQ(result->first, want_path);
  return result->second;
}

TEST(InstallPreCommitHook, CreatesThenLeavesTheFileAlone) {
  TempRepo repo;
  fs::path hook = repo.path() / kHook;
  // Without .git/hooks the installer must create the directory itself.
  fs::remove_all(repo.path() / ".git" / "hooks");

  EXPECT_EQ(install(repo, hook), HookOutcome::created);
  // A newly created file gets the bash shebang, then the block, then one line feed.
  EXPECT_EQ(repo.read(kHook), "#!/usr/bin/env bash\n" + kBlock + "\n");
  EXPECT_EQ(mode_of(hook), 0755u);

  // A second run finds exactly the wanted content: no rewrite, but the mode is restored.
  ::chmod(hook.c_str(), 0600);
  // The mode was set to 0600 just before, so the inode check and the mode check separate "not
  // rewritten" from "mode restored".
  ino_t before = inode_of(hook);
  EXPECT_EQ(install(repo, hook), HookOutcome::unchanged);
  EXPECT_EQ(inode_of(hook), before);
  EXPECT_EQ(mode_of(hook), 0755u);
  EXPECT_EQ(repo.read(kHook), "#!/usr/bin/env bash\n" + kBlock + "\n");
}

TEST(InstallPreCommitHook, ExistingHooks) {
  struct Case {
    std::string name, before, after;
    HookOutcome outcome;
  };
  // A minimal v1 block: only the markers matter, so any body between them is replaced.
  const std::string old_block = "# tidewall-hook v1 BEGIN\ntidewall --staged\n# tidewall-hook v1 END";
  // A case is updated when any block was there; the new block is moved up under the shebang and
  // comments. It is appended when no block was found, though the block still goes near the top.
  // For example, "#!/bin/sh\n# lint first\n  # then test\n\nnpm test\n" gets the block after "  #
  // then test\n", and the blank line stays below. An empty file gets the bash shebang yet reports
  // appended. A lone END marker before a real block counts as foreign text.
  const Case cases[] = {
      {"an older block lower in the file moves to the top", "#!/bin/sh\necho before\n" + old_block + "\necho after\n",
       "#!/bin/sh\n" + kBlock + "\necho before\necho after\n", HookOutcome::updated},
      {"version 1 block between foreign lines", "#!/bin/sh\nnpm test\n" + kVersion1Block + "\nexit 0\n",
       "#!/bin/sh\n" + kBlock + "\nnpm test\nexit 0\n", HookOutcome::updated},
      {"edited current block", "#!/bin/sh\n# tidewall-hook v2 BEGIN\nold\n# tidewall-hook v2 END\n",
       "#!/bin/sh\n" + kBlock + "\n", HookOutcome::updated},
      {"block with nothing after its end marker", "#!/bin/sh\n" + old_block, "#!/bin/sh\n" + kBlock + "\n",
       HookOutcome::updated},
      {"begin marker without end marker takes the rest of the file",
       "#!/bin/sh\n# tidewall-hook v1 BEGIN\nhalf a block\nexit 0\n", "#!/bin/sh\n" + kBlock + "\n",
       HookOutcome::updated},
      {"current block appended by an earlier release moves up", "#!/bin/sh\nlint\n" + kBlock + "\n",
       "#!/bin/sh\n" + kBlock + "\nlint\n", HookOutcome::updated},
      {"a stray end marker before the block does not duplicate the file",
       "#!/bin/sh\n# tidewall-hook v1 END\nmiddle\n" + old_block + "\ntail\n",
       "#!/bin/sh\n# tidewall-hook v1 END\n" + kBlock + "\nmiddle\ntail\n", HookOutcome::updated},
      {"foreign bytes stay, trailing line feeds included", "#!/bin/sh\nnpm test\n\n\n\n",
       "#!/bin/sh\n" + kBlock + "\nnpm test\n\n\n\n", HookOutcome::appended},
      {"foreign hook without final line feed", "#!/bin/sh\nnpm test", "#!/bin/sh\n" + kBlock + "\nnpm test",
       HookOutcome::appended},
      {"shebang and leading comments stay on top", "#!/bin/sh\n# lint first\n  # then test\n\nnpm test\n",
       "#!/bin/sh\n# lint first\n  # then test\n" + kBlock + "\n\nnpm test\n", HookOutcome::appended},
      {"a shebang alone without line feed", "#!/bin/sh", "#!/bin/sh\n" + kBlock + "\n", HookOutcome::appended},
      {"husky's file has no shebang", "npm test\n", kBlock + "\nnpm test\n", HookOutcome::appended},
      {"an empty file gets the shebang", "", "#!/usr/bin/env bash\n" + kBlock + "\n", HookOutcome::appended},
      {"carriage returns stay", "#!/bin/sh\r\nexec a\r\nexec b\r\n",
       "#!/bin/sh\r\n" + kBlock + "\nexec a\r\nexec b\r\n", HookOutcome::appended},
      // Each of these ends the hook before a block placed after its last line could run.
      {"exec on the first line", "exec node hook.js", kBlock + "\nexec node hook.js", HookOutcome::appended},
      {"exit in both branches of an if", "#!/bin/sh\nif lint; then exit 0; else exit 1; fi\n",
       "#!/bin/sh\n" + kBlock + "\nif lint; then exit 0; else exit 1; fi\n", HookOutcome::appended},
      {"exit after &&", "#!/bin/sh\nlint\ntrue && exit 0\n", "#!/bin/sh\n" + kBlock + "\nlint\ntrue && exit 0\n",
       HookOutcome::appended},
      {"a function that exits", "#!/bin/sh\nfinish() { exit 0; }\nlint\nfinish\n",
       "#!/bin/sh\n" + kBlock + "\nfinish() { exit 0; }\nlint\nfinish\n", HookOutcome::appended},
      {"an indented exit", "#!/bin/sh\n  exit 0\n", "#!/bin/sh\n" + kBlock + "\n  exit 0\n", HookOutcome::appended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.write(kHook, c.before);
    fs::path hook = repo.path() / kHook;
    // The outcome alone cannot show placement, so the exact bytes are checked on the next line.
    EXPECT_EQ(install(repo, hook), c.outcome);
    EXPECT_EQ(repo.read(kHook), c.after);
    // Whatever mode the test's write left, the installer leaves 0755.
    EXPECT_EQ(mode_of(hook), 0755u);
    // Whatever the start, a second run has nothing left to do.
    EXPECT_EQ(install(repo, hook), HookOutcome::unchanged);
    EXPECT_EQ(repo.read(kHook), c.after);
  }
}

TEST(InstallPreCommitHook, HooksPathFromGitConfig) {
  // HOME points at a temporary directory so "~/githooks" expands to a path the test controls.
  TempDir home;
  ScopedEnv home_env("HOME", home.str());
  TempDir elsewhere;
  struct Case {
    std::string name, value;
    fs::path dir;
  };
  // Relative values resolve against the repository root, and "~" against HOME. A last component
  // "_" directly under .husky, with or without a trailing slash, moves up to .husky. A "_"
  // anywhere else is kept.
  const Case cases[] = {
      {"relative to the root, no hooks component added", "tools/git-hooks", fs::path("tools/git-hooks")},
      {"absolute", (elsewhere.path() / "shared-hooks").string(), elsewhere.path() / "shared-hooks"},
      {"home-relative, expanded as git does", "~/githooks", home.path() / "githooks"},
      {"husky 9 regenerates .husky/_, the user's hooks are one up", ".husky/_", fs::path(".husky")},
      {"husky's directory with a trailing slash", ".husky/_/", fs::path(".husky")},
      {"a directory named _ elsewhere is used as it is", "tools/_", fs::path("tools/_")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.git({"config", "core.hooksPath", c.value});
    // Absolute expected directories are used as they are; relative ones are joined to this case's
    // repository.
    fs::path dir = c.dir.is_absolute() ? c.dir : repo.path() / c.dir;
    fs::path hook = dir / "pre-commit";
    EXPECT_EQ(install(repo, hook), HookOutcome::created);
    EXPECT_EQ(mode_of(hook), 0755u);
    // When core.hooksPath is set, the default .git/hooks/pre-commit must not be written as well.
    EXPECT_FALSE(fs::exists(repo.path() / kHook));
    // The absolute and home cases write outside the throwaway repository. Removing the hook keeps
    // the next case from finding it there.
    fs::remove(hook);
  }
}

TEST(InstallPreCommitHook, LinkedHookIsWrittenThroughTheLink) {
  TempRepo repo;
  repo.write("scripts/pre-commit", "#!/bin/sh\nnpm test\n");
  fs::path hook = repo.path() / kHook;
  fs::create_directories(hook.parent_path());
  // The relative target resolves from .git/hooks, two levels below the root, to
  // scripts/pre-commit.
  fs::create_symlink("../../scripts/pre-commit", hook);

  EXPECT_EQ(install(repo, hook), HookOutcome::appended);
  // The link survives: the block goes into the target file, which also becomes 0755.
  EXPECT_TRUE(fs::is_symlink(hook));
  EXPECT_EQ(repo.read("scripts/pre-commit"), "#!/bin/sh\n" + kBlock + "\nnpm test\n");
  EXPECT_EQ(mode_of(repo.path() / "scripts/pre-commit"), 0755u);
}

TEST(RemovePreCommitHooks, TakesOutOnlyTheBlock) {
  struct Case {
    std::string name, before;
    std::optional<std::string> after;  // absent: the file is gone
  };
  // An absent after means the hook held only the installer's own bash shebang and block, so the
  // file is deleted. A foreign "#!/bin/sh" shebang left alone keeps the file. Carriage returns and
  // trailing blank lines in foreign text come back byte for byte.
  const Case cases[] = {
      {"foreign lines stay byte for byte", "#!/bin/sh\r\n# mine\r\n" + kBlock + "\nnpm test\r\n\n\n",
       "#!/bin/sh\r\n# mine\r\nnpm test\r\n\n\n"},
      {"a version 1 block appended at the end", "#!/bin/sh\nnpm test\n" + kVersion1Block + "\n",
       "#!/bin/sh\nnpm test\n"},
      {"a block before an exit", "#!/bin/sh\nnpm test\n" + kVersion1Block + "\nexit 0\n",
       "#!/bin/sh\nnpm test\nexit 0\n"},
      {"the file the installer created is removed", "#!/usr/bin/env bash\n" + kBlock + "\n", std::nullopt},
      {"a foreign shebang alone is kept", "#!/bin/sh\n" + kBlock + "\n", "#!/bin/sh\n"},
      {"a begin marker without end takes the rest", "#!/bin/sh\nlint\n# tidewall-hook v2 BEGIN\nhalf\n",
       "#!/bin/sh\nlint\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.write(kHook, c.before);
    fs::path hook = repo.path() / kHook;
    ::chmod(hook.c_str(), 0750);
    auto removed = remove_pre_commit_hooks(repo.str(), kEnv);
    ASSERT_TRUE(removed) << removed.error().text();
    // One report for the one hook file, carrying its path and whether the block or the whole file
    // went.
    ASSERT_EQ(removed->size(), 1u);
    EXPECT_EQ((*removed)[0].path, hook);
    EXPECT_EQ((*removed)[0].outcome, c.after ? HookRemoval::block_removed : HookRemoval::file_removed);
    if (c.after) {
      EXPECT_EQ(repo.read(kHook), *c.after);
      EXPECT_EQ(mode_of(hook), 0750u);
    } else {
      EXPECT_FALSE(fs::exists(hook));
    }
    // With the block gone, a second removal finds nothing and reports an empty list.
    auto again = remove_pre_commit_hooks(repo.str(), kEnv);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());
  }
}

// Installed, then removed, a hook is what it was.
TEST(RemovePreCommitHooks, UndoesAnInstall) {
  // The exits in this hook are what force the block to the top, so the round trip also covers the
  // moved position.
  const std::string foreign = "#!/bin/sh\n# lint\nif lint; then exit 0; else exit 1; fi\n";
  TempRepo repo;
  repo.write(kHook, foreign);
  EXPECT_EQ(install(repo, repo.path() / kHook), HookOutcome::appended);
  ASSERT_TRUE(remove_pre_commit_hooks(repo.str(), kEnv));
  EXPECT_EQ(repo.read(kHook), foreign);
}

// Removal covers both husky's .husky/pre-commit and the default .git/hooks/pre-commit, even though
// core.hooksPath points at .husky/_. The .husky/_ file has no block and stays. pre-push holds a
// block but is not a pre-commit hook, so it stays too; hence exactly 2 removals.
TEST(RemovePreCommitHooks, EveryPlaceAnInstallerWrote) {
  TempRepo repo;
  repo.git({"config", "core.hooksPath", ".husky/_"});
  repo.write(".husky/pre-commit", kBlock + "\nnpm test\n");
  repo.write(".husky/_/pre-commit", "#!/bin/sh\n. \"$(dirname \"$0\")/h\"\n");
  repo.write(kHook, "#!/usr/bin/env bash\n" + kVersion1Block + "\n");
  repo.write(".git/hooks/pre-push", "#!/bin/sh\n" + kBlock + "\n");
  auto removed = remove_pre_commit_hooks(repo.str(), kEnv);
  ASSERT_TRUE(removed) << removed.error().text();
  ASSERT_EQ(removed->size(), 2u);
  EXPECT_EQ(repo.read(".husky/pre-commit"), "npm test\n");
  // That file held only the bash shebang and a v1 block, so it is deleted rather than emptied.
  EXPECT_FALSE(fs::exists(repo.path() / kHook));
  EXPECT_EQ(repo.read(".husky/_/pre-commit"), "#!/bin/sh\n. \"$(dirname \"$0\")/h\"\n");
  EXPECT_EQ(repo.read(".git/hooks/pre-push"), "#!/bin/sh\n" + kBlock + "\n");
}

TEST(InstallPreCommitHook, Failures) {
  {
    SCOPED_TRACE("not a git repository");
    TempDir dir;
    // Stops git's upward search at the temporary directory's parent, so an enclosing repository
    // cannot make the directory look like one.
    ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", dir.path().parent_path().string());
    auto result = install_pre_commit_hook(dir.str(), kEnv);
    ASSERT_FALSE(result);
    // Errors read as "kind: detail", here a tool error naming the failed git command.
    EXPECT_EQ(result.error().text(), "tool: git rev-parse --git-dir failed (not a git repository?)");
    // A failed repository lookup must create nothing.
    EXPECT_FALSE(fs::exists(dir.path() / "hooks"));
  }
  {
    SCOPED_TRACE("hooks directory blocked by a file");
    TempRepo repo;
    repo.write("blocker", "x");
    // The hooks directory would have to sit beneath a regular file, so creating it fails.
    repo.git({"config", "core.hooksPath", "blocker/hooks"});
    auto result = install_pre_commit_hook(repo.str(), kEnv);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text().starts_with("io: create hooks dir " + repo.str() + "/blocker/hooks: "))
        << result.error().text();
  }
  {
    SCOPED_TRACE("hook path is a directory");
    TempRepo repo;
    fs::create_directories(repo.path() / kHook);
    auto result = install_pre_commit_hook(repo.str(), kEnv);
    ASSERT_FALSE(result);
    // A directory at the hook path fails at the read step, and the detail is the system error
    // text.
    EXPECT_EQ(result.error().text(), "io: read " + (repo.path() / kHook).string() + ": Is a directory");
  }
}

}  // namespace
}  // namespace tidewall::install

/*
 * Table test of detect_hook_manager. Each case builds a fresh repository, optionally sets
 * core.hooksPath, writes the listed files, and compares the detected kind and reported file. A
 * core.hooksPath of .husky/_ means husky even before .husky/pre-commit exists and even with a
 * lefthook file present. A core.hooksPath of .husky alone means none. Lefthook and the pre-commit
 * framework are recognised only by their exact configuration file names.
 */
#include "install/hook_manager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/environment.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::install {
namespace {

using testing::kEnv;

namespace fs = std::filesystem;
using testing::TempRepo;

TEST(DetectHookManager, WhoRunsTheHooks) {
  struct Case {
    std::string name;
    std::string hooks_path;  // empty: core.hooksPath unset
    std::vector<std::string> files;
    HookManager want;
    std::string want_file;  // relative to the repository
  };
  // A lefthook file still names the manager when core.hooksPath points at some other directory;
  // only .husky/_ overrides it.
  const Case cases[] = {
      {"plain repository", "", {}, HookManager::none, ""},
      {"husky 9", ".husky/_", {".husky/pre-commit"}, HookManager::husky, ".husky/pre-commit"},
      {"husky 9 before its first hook file", ".husky/_", {}, HookManager::husky, ".husky/pre-commit"},
      {"husky runs the hooks, a lefthook file lies about",
       ".husky/_",
       {"lefthook.yml"},
       HookManager::husky,
       ".husky/pre-commit"},
      {"husky 8 keeps its hooks in .husky itself", ".husky", {}, HookManager::none, ""},
      {"lefthook.yml", "", {"lefthook.yml"}, HookManager::lefthook, "lefthook.yml"},
      {"lefthook.yaml", "", {"lefthook.yaml"}, HookManager::lefthook, "lefthook.yaml"},
      {"pre-commit framework", "", {".pre-commit-config.yaml"}, HookManager::pre_commit, ".pre-commit-config.yaml"},
      {"lefthook with another hooks directory", "tools/hooks", {"lefthook.yml"}, HookManager::lefthook, "lefthook.yml"},
      {"a configuration of another name is no manager",
       "",
       {"lefthook.json.bak", "pre-commit-config.yaml"},
       HookManager::none,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    // An empty hooks_path leaves core.hooksPath unset, because setting it to an empty string would
    // be a different case.
    if (!c.hooks_path.empty()) repo.git({"config", "core.hooksPath", c.hooks_path});
    for (const std::string& file : c.files) repo.write(file, "x\n");
    FoundHookManager found = detect_hook_manager(repo.str(), kEnv);
    EXPECT_EQ(found.kind, c.want);
    // An empty want_file stands for an empty path, not for the repository root.
    EXPECT_EQ(found.file, c.want_file.empty() ? fs::path() : repo.path() / c.want_file);
  }
}

}  // namespace
}  // namespace tidewall::install

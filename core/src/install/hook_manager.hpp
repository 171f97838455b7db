#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/environment.hpp"

namespace tidewall::install {

// A program that owns the repository's git hooks and regenerates them, so a block written into
// its generated files would be lost.
enum class HookManager { none, husky, lefthook, pre_commit };

struct FoundHookManager {
  HookManager kind = HookManager::none;
  // The file the user edits: husky's .husky/pre-commit, lefthook.yml, .pre-commit-config.yaml.
  std::filesystem::path file;
};

// "husky", "lefthook", "pre-commit"; empty for none.
std::string_view hook_manager_name(HookManager manager);

// git's core.hooksPath, "~" expanded and joined to the root when relative; none when unset.
std::optional<std::filesystem::path> configured_hooks_dir(const std::string& root, const model::Environment& env);

// husky 9 points core.hooksPath at .husky/_, which it rewrites on every install; the hooks the
// user owns are one level up, in the directory returned. None for any other hooks directory.
std::optional<std::filesystem::path> husky_user_hooks_dir(const std::filesystem::path& hooks_dir);

// husky wins when core.hooksPath is its generated directory, because then it runs the hooks;
// otherwise a lefthook or pre-commit configuration at the root.
FoundHookManager detect_hook_manager(const std::string& root, const model::Environment& env);

// The lines to add to a manager's own configuration file so it runs the gate; empty for the
// managers whose hook file receives the block (none, husky).
std::string_view hook_manager_config_lines(HookManager manager);

}  // namespace tidewall::install

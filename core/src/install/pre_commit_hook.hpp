#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/environment.hpp"
#include "util/error.hpp"

namespace tidewall::install {

// What installing did to the hook file: there was none; our block in it changed; a foreign
// hook received the block; the file already held exactly the wanted content.
enum class HookOutcome { created, updated, appended, unchanged };

// "created", "updated", "appended" or "unchanged".
std::string_view hook_outcome_name(HookOutcome outcome);

// Places the marked gate block into the repository's pre-commit hook (in core.hooksPath when
// set; under husky 9 in the user's .husky/pre-commit, not in the generated .husky/_), right after
// the shebang and the comment lines heading the file, so that it runs before the hook's own
// steps. Foreign hook content is kept byte for byte; a block found anywhere else in the file (an
// earlier version's, or one placed lower) is moved there. Returns the hook file's path. An unchanged file is not
// rewritten, but its mode is set to 0755 either way.
[[nodiscard]] util::Result<std::pair<std::filesystem::path, HookOutcome>> install_pre_commit_hook(
    const std::string& repo_root, const model::Environment& env);

// The text with every marked gate block (of any version) taken out, each with the line feed
// after its end marker; all other bytes stay as they were.
std::string without_marked_blocks(std::string_view text);

// What uninstalling did to one hook file: the block was cut out and the foreign lines kept, or
// the file held nothing but the block and the shebang the installer writes, and is gone.
enum class HookRemoval { block_removed, file_removed };

// "block removed" or "removed (the file held only the gate)".
std::string_view hook_removal_name(HookRemoval removal);

struct RemovedHook {
  std::filesystem::path path;
  HookRemoval outcome;
};

// Takes the gate's block out of every pre-commit hook that holds one: the hooks directory of
// core.hooksPath (husky's .husky/pre-commit when husky owns it), .git/hooks and .husky/pre-commit.
// Hooks without a block are left alone and not listed; the edited file is replaced atomically.
[[nodiscard]] util::Result<std::vector<RemovedHook>> remove_pre_commit_hooks(const std::string& repo_root,
                                                                             const model::Environment& env);

}  // namespace tidewall::install

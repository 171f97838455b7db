#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "util/error.hpp"

namespace tidewall::install {

// What installing did to the hook file: there was none; our block in it changed; a foreign
// hook received the block; the file already held exactly the wanted content.
enum class HookOutcome { created, updated, appended, unchanged };

// "created", "updated", "appended" or "unchanged".
std::string_view hook_outcome_name(HookOutcome outcome);

// Places the marked gate block into the repository's pre-commit hook (in core.hooksPath when
// set; under husky 9 in the user's .husky/pre-commit, not in the generated .husky/_). Foreign hook content is kept;
// only the marked block is replaced. Returns the hook file's path. An unchanged file is not rewritten, but its mode is
// set to 0755 either way.
[[nodiscard]] util::Result<std::pair<std::filesystem::path, HookOutcome>> install_pre_commit_hook(
    const std::string& repo_root);

}  // namespace tidewall::install

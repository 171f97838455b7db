#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace tidewall::install {

enum class SkillOutcome { skipped, installed, updated };

// "skipped", "installed" or "updated".
std::string_view skill_outcome_name(SkillOutcome outcome);

// Copies every directory directly under `source` into `destination`, in listing order.
// An existing skill is left alone unless `force`; forcing overwrites files but never deletes
// any. A missing source gives an empty list. The first io failure ends the copy; what was
// copied before it stays.
[[nodiscard]] util::Result<std::vector<std::pair<std::string, SkillOutcome>>> install_skills(
    const std::filesystem::path& source, const std::filesystem::path& destination, bool force);

}  // namespace tidewall::install

#pragma once

#include <filesystem>
#include <string>

#include "util/error.hpp"

namespace tidewall::checkers {

// {config_dir}/cache, created with a "*" .gitignore unless one already exists: the home of
// checker-health.json and of the compiler's build-info files.
[[nodiscard]] util::Result<std::filesystem::path> ensure_cache_dir(const std::string& config_dir);

}  // namespace tidewall::checkers

#pragma once

#include <filesystem>
#include <string>

#include "model/environment.hpp"
#include "util/streams.hpp"

namespace tidewall::init {

// Scaffolds .tidewall/ in `project` for its detected stack, installs the pre-commit hook, the
// skills and the user-level agent hooks, and prints a summary. An existing configuration is
// never overwritten. Returns the exit status: 0, or 1 after "tidewall: init failed: ...".
int run_init(const std::string& project, util::Streams streams, const std::filesystem::path& home,
             const std::filesystem::path& engine_root, const model::Environment& env);

}  // namespace tidewall::init

#pragma once

#include <string_view>

#include "config/resolved_config.hpp"
#include "util/error.hpp"

namespace tidewall::config {

// Reads the TOML configuration at `path` (relative paths are taken from the current working
// directory), checks it, fills in the defaults, makes every path absolute and resolves the rule
// packs. Runs `git rev-parse --show-toplevel` in the configuration directory to find the
// repository root; without git the root is the configuration directory's parent.
// Every error text begins with "tidewall:" and is meant to be printed unchanged.
[[nodiscard]] util::TextResult<ResolvedConfig> load_config(std::string_view path);

}  // namespace tidewall::config

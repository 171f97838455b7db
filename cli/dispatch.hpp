#pragma once

#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "model/environment.hpp"
#include "util/streams.hpp"

namespace tidewall::cli {

// Picks one command by the fixed order of argument tests and runs it.
Outcome run_command(const std::vector<std::string>& args, util::Streams streams, const model::Environment& env);

}  // namespace tidewall::cli

#pragma once

#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "model/environment.hpp"
#include "util/streams.hpp"

namespace tidewall::cli {

// Picks one command by the fixed order of argument tests and runs it. `raw_args` are the arguments
// as the process received them; the tests compare them as text (invalid UTF-8 replaced).
Outcome run_command(const std::vector<std::string>& raw_args, util::Streams streams, const model::Environment& env);

}  // namespace tidewall::cli

#pragma once

#include <string>
#include <variant>
#include <vector>

#include "util/streams.hpp"

namespace tidewall::cli {

// What a command ends with: an exit status, or an error text for the entry point to print.
using Outcome = std::variant<int, std::string>;

// Picks one command by the fixed order of argument tests and runs it.
Outcome run_command(const std::vector<std::string>& args, util::Streams streams, const std::string& home);

}  // namespace tidewall::cli

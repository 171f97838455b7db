#pragma once

#include <unistd.h>  // environ

#include <cstdlib>
#include <string>
#include <vector>

#include "model/environment.hpp"

namespace tidewall::testing {

// The Environment of a test that sets nothing of its own: the programs a run starts (git, the
// tools) get this process's variables and search path.
inline const model::Environment kEnv{};

// This process's variables and search path read into an Environment, as the command line reads
// them, for a test that adds or changes some: what the run's children get no longer follows this
// process's environment afterwards.
inline model::Environment process_environment() {
  model::Environment env;
  if (const char* path = std::getenv("PATH")) env.searchPath = path;
  std::vector<std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) variables.emplace_back(*entry);
  env.variables = std::move(variables);
  return env;
}

}  // namespace tidewall::testing

#pragma once

#include <string>
#include <vector>

#include "model/environment.hpp"

namespace tidewall::tools {

// The environment an outside tool is started with: the run's variables (this process's own when
// the Environment carries none, as one a test builds), with PATH set to the run's search path, so
// that a tool's own launcher (a `#!/usr/bin/env node` script) looks where the run looked.
std::vector<std::string> child_environment(const model::Environment& env);

// The bytes the environment takes in a new program's argument space: each entry, its terminator
// and its pointer.
size_t environment_bytes(const std::vector<std::string>& variables);

}  // namespace tidewall::tools

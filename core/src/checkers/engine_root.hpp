#pragma once

#include <filesystem>

namespace tidewall::checkers {

// The directory of the support files (hook scripts, skills, an optional bin/seamprobe):
// TIDEWALL_ENGINE_ROOT when set (even empty), else found from the running executable.
// Never fails; "." when nothing better is known.
std::filesystem::path find_engine_root();

// The first directory from the executable's canonical directory upwards that holds
// hooks/session-start.sh, else the executable's own directory as given.
std::filesystem::path engine_root_from_executable(const std::filesystem::path& executable);

}  // namespace tidewall::checkers

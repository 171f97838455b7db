#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tidewall::install {

// The directory of the support files (hook scripts, skills, built-in AST rules and fixtures, an
// optional bin/seamprobe): `configured` (TIDEWALL_ENGINE_ROOT) when it is set, even empty, else
// found from the running executable. Never fails; "." when nothing better is known.
std::filesystem::path find_engine_root(const std::optional<std::string>& configured,
                                       const std::optional<std::filesystem::path>& executable);

// The first directory from the executable's canonical directory upwards that holds
// hooks/session-start.sh, else the executable's own directory as given.
std::filesystem::path engine_root_from_executable(const std::filesystem::path& executable);

// The path of the running program, when the system tells it.
std::optional<std::filesystem::path> running_executable();

}  // namespace tidewall::install

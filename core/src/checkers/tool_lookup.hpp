#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "checkers/checker.hpp"
#include "model/environment.hpp"

namespace tidewall::checkers {

// root/node_modules/.bin/{name} when it exists; parents and the search path are never tried.
std::optional<std::filesystem::path> find_local_tool(const std::string& repo_root, std::string_view name);

struct TscLocation {
  std::string program;
  std::string provenance;  // "local" or "path"
};

// The repository's own tsc, else a "tsc" on the search path whose "--version" exits 0.
std::optional<TscLocation> find_tsc(const std::string& repo_root, const model::Environment& env);

// First existing of: settings `bin` (relative to the root), SEAMPROBE_BIN, engine
// root/bin/seamprobe, root/tools/seamprobe/target/{release,debug}/seamprobe.
std::optional<std::filesystem::path> find_seamprobe(const std::string& repo_root, const Settings& settings,
                                                    const model::Environment& env);

}  // namespace tidewall::checkers

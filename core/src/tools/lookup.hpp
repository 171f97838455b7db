#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/environment.hpp"
#include "util/error.hpp"
#include "util/process.hpp"

namespace tidewall::tools {

// root/node_modules/.bin/{name} when it exists; parents and the search path are never tried.
std::optional<std::filesystem::path> find_local_tool(const std::string& repo_root, std::string_view name);

// Where a tool was found: the repository's own pinned copy, or one on the search path whose
// version may differ from the one CI runs.
struct ToolLocation {
  std::string program;
  std::string provenance;  // "local" or "path"
};

// A copy of `name` on the search path counts as found only when `{name} --version` exits 0. The
// probe runs in our own directory: the search-path copy does not depend on the repository. The
// error means it could not start; finish the probe to learn whether it answered.
[[nodiscard]] util::Result<util::RunningProcess> start_version_probe(std::string_view name,
                                                                     const model::Environment& env);

// The repository's own copy of `name`, else one on the search path whose "--version" exits 0.
std::optional<ToolLocation> find_tool(const std::string& repo_root, std::string_view name,
                                      const model::Environment& env);

// First existing of: `bin` (a checker's setting, relative to the root), SEAMPROBE_BIN, engine
// root/bin/seamprobe, root/tools/seamprobe/target/{release,debug}/seamprobe.
std::optional<std::filesystem::path> find_seamprobe(const std::string& repo_root, const std::optional<std::string>& bin,
                                                    const model::Environment& env);

}  // namespace tidewall::tools

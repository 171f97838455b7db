/*
 * Locates outside programs for the checkers. A node tool is looked for first in the repository's
 * own node_modules/.bin and then on the search path, where a copy counts only if it answers
 * "--version" successfully. seamprobe is looked for through a fixed list of candidate paths.
 */
#include "tools/lookup.hpp"

#include <vector>

#include "model/environment.hpp"
#include "util/fs.hpp"

namespace tidewall::tools {
namespace fs = std::filesystem;

std::optional<fs::path> find_local_tool(const std::string& repo_root, std::string_view name) {
  // Only the given root is tried; parent folders are not searched.
  fs::path candidate = fs::path(repo_root) / "node_modules" / ".bin" / fs::path(std::string(name));
  if (util::path_exists(candidate)) return candidate;
  return std::nullopt;
}

util::Result<util::RunningProcess> start_version_probe(std::string_view name, const model::Environment& env) {
  return util::start_process({.argv = {std::string(name), "--version"},
                              .cwd = {},
                              .timeout = std::nullopt,
                              .search_path = env.searchPath,
                              .input = std::nullopt,
                              .environment = model::child_environment(env)});
}

std::optional<ToolLocation> find_tool(const std::string& repo_root, std::string_view name,
                                      const model::Environment& env) {
  // A local copy is taken on existence alone, without running it.
  if (auto local = find_local_tool(repo_root, name)) return ToolLocation{local->string(), "local"};
  auto probe = start_version_probe(name, env);
  // A probe that cannot start and one that exits non-zero are both "not found". A copy on the path
  // is returned by its bare name, so later runs resolve it through the search path again.
  if (probe && probe->finish().succeeded()) return ToolLocation{std::string(name), "path"};
  return std::nullopt;
}

std::optional<fs::path> find_seamprobe(const std::string& repo_root, const std::optional<std::string>& bin,
                                       const model::Environment& env) {
  std::vector<fs::path> candidates;
  // An absolute `bin` replaces the root, because joining std::filesystem paths with an absolute
  // right-hand side yields that side.
  if (bin) candidates.push_back(fs::path(repo_root) / *bin);
  // An empty SEAMPROBE_BIN is ignored rather than tried as a path.
  if (env.seamprobeBin && !env.seamprobeBin->empty()) candidates.emplace_back(*env.seamprobeBin);
  candidates.push_back(env.engineRoot / "bin" / "seamprobe");
  candidates.push_back(fs::path(repo_root) / "tools/seamprobe/target/release/seamprobe");
  // Release builds are preferred to debug builds.
  candidates.push_back(fs::path(repo_root) / "tools/seamprobe/target/debug/seamprobe");
  for (const fs::path& candidate : candidates) {
    if (util::path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace tidewall::tools

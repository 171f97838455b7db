/*
 * Locates the programs the checkers run: tools installed under the repository's node_modules/.bin,
 * tsc with a fallback to the search path, and seamprobe from an ordered list of candidate paths.
 * Each lookup only tests that a path exists, except the tsc fallback, which runs the program to
 * prove it starts and succeeds.
 */
#include "checkers/tool_lookup.hpp"

#include <nlohmann/json.hpp>
#include <vector>

#include "checkers/tool_process.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::checkers {
namespace fs = std::filesystem;

std::optional<fs::path> find_local_tool(const std::string& repo_root, std::string_view name) {
  fs::path candidate = fs::path(repo_root) / "node_modules" / ".bin" / fs::path(std::string(name));
  if (util::path_exists(candidate)) return candidate;
  return std::nullopt;
}

std::optional<TscLocation> find_tsc(const std::string& repo_root, const model::Environment& env) {
  if (auto local = find_local_tool(repo_root, "tsc")) return TscLocation{local->string(), "local"};
  // Runs in our own directory: the search-path tsc does not depend on the repository.
  ToolOutput probe = run_tool(
      {.program = "tsc", .args = {"--version"}, .cwd = {}, .searchPath = env.searchPath, .timeout = std::nullopt});
  // The bare name "tsc" is returned rather than a resolved path, so a later run with the same
  // search path finds it again by name.
  if (probe.spawned && probe.exitCode == 0) return TscLocation{"tsc", "path"};
  return std::nullopt;
}

std::optional<fs::path> find_seamprobe(const std::string& repo_root, const Settings& settings,
                                       const model::Environment& env) {
  std::vector<fs::path> candidates;
  if (auto bin = util::text_member(settings, "bin")) candidates.push_back(fs::path(repo_root) / *bin);
  // An empty variable counts as unset rather than as a candidate path.
  if (env.seamprobeBin && !env.seamprobeBin->empty()) candidates.emplace_back(*env.seamprobeBin);
  candidates.push_back(env.engineRoot / "bin" / "seamprobe");
  candidates.push_back(fs::path(repo_root) / "tools/seamprobe/target/release/seamprobe");
  candidates.push_back(fs::path(repo_root) / "tools/seamprobe/target/debug/seamprobe");
  for (const fs::path& candidate : candidates) {
    if (util::path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace tidewall::checkers

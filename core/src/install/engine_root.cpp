/*
 * Finds the engine root. A configured value wins; otherwise the search walks up from the running
 * executable's real path to the first directory holding hooks/session-start.sh, then falls back to
 * the executable's directory or ".". running_executable reads /proc/self/exe and gives nothing
 * when that link cannot be read.
 */
#include "install/engine_root.hpp"

#include <system_error>

#include "util/fs.hpp"

namespace tidewall::install {
namespace fs = std::filesystem;

fs::path engine_root_from_executable(const fs::path& executable) {
  std::error_code ec;
  // An executable linked into a directory on the search path still finds its installation.
  fs::path resolved = fs::canonical(executable, ec);
  // If canonicalising fails (the file is gone, say), the path is searched as given.
  if (ec) resolved = executable;
  for (fs::path dir = resolved.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (util::path_exists(dir / "hooks" / "session-start.sh")) return dir;
    // At the root, parent_path returns the same path, so without this break the loop would never
    // end.
    if (dir == dir.parent_path()) break;
  }
  // The fallback uses the executable as given, not the resolved path.
  fs::path own_dir = executable.parent_path();
  return own_dir.empty() ? fs::path(".") : own_dir;
}

fs::path find_engine_root(const std::optional<std::string>& configured, const std::optional<fs::path>& executable) {
  if (configured) return fs::path(*configured);
  if (!executable || executable->empty()) return ".";
  return engine_root_from_executable(*executable);
}

std::optional<fs::path> running_executable() {
  std::error_code ec;
  fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec || executable.empty()) return std::nullopt;
  return executable;
}

}  // namespace tidewall::install

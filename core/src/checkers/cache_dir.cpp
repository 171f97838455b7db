/*
 * Makes sure {config_dir}/cache exists and holds a .gitignore of "*" so git ignores its contents.
 * A .gitignore that is already there is left untouched, and a failure to create the folder or
 * write the file is returned as an error.
 */
#include "checkers/cache_dir.hpp"

#include <fmt/format.h>

#include <system_error>

#include "util/fs.hpp"

namespace tidewall::checkers {
namespace fs = std::filesystem;

util::Result<fs::path> ensure_cache_dir(const std::string& config_dir) {
  fs::path dir = fs::path(config_dir) / "cache";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(util::CoreError::io(fmt::format("cannot create {}: {}", dir.string(), ec.message())));
  fs::path ignore = dir / ".gitignore";
  if (util::path_exists(ignore)) return dir;
  auto written = util::write_file_atomic(ignore, "*\n");
  if (!written) return std::unexpected(written.error());
  return dir;
}

}  // namespace tidewall::checkers

#include "install/settings_file.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "util/fs.hpp"
#include "util/json.hpp"

namespace tidewall::install {
namespace fs = std::filesystem;

util::Result<nlohmann::json> parse_settings(std::string_view text) {
  // Whatever JSON accepts: repeated names take the later value, as agents read them.
  return util::parse_json(text);
}

util::Result<SettingsFile> read_settings(const fs::path& path) {
  SettingsFile file;
  if (!util::path_exists(path)) return file;
  auto text = util::read_file_text(path);
  if (!text) return std::unexpected(util::CoreError::io(fmt::format("read {}: {}", path.string(), text.error())));
  file.text = std::move(*text);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) file.mode = st.st_mode & 07777;
  auto doc = parse_settings(file.text);
  if (!doc) {
    file.state = SettingsFile::State::invalid;
    return file;
  }
  file.state = SettingsFile::State::parsed;
  file.doc = std::move(*doc);
  return file;
}

util::Result<void> back_up_settings(const fs::path& path, const SettingsFile& file) {
  fs::path backup = path;
  backup += ".bak";
  // An older backup keeps its mode through the atomic replace; give it the original's first.
  if (util::path_exists(backup) && ::chmod(backup.c_str(), file.mode) != 0) {
    return std::unexpected(util::CoreError::io(fmt::format("chmod {}: {}", backup.string(), std::strerror(errno))));
  }
  return util::write_file_atomic(util::write_target(backup), file.text, file.mode);
}

util::Result<void> write_settings(const fs::path& path, const nlohmann::json& doc, unsigned mode) {
  std::error_code ec;
  fs::path parent = path.parent_path();
  if (!parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(util::CoreError::io(fmt::format("mkdir {}: {}", parent.string(), ec.message())));
  }
  return util::write_file_atomic(util::write_target(path), util::to_pretty(doc), mode);
}

}  // namespace tidewall::install

#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace tidewall::install {

// An agent's settings file as found on disk. The original bytes are kept so the backup is an
// exact copy, whatever the JSON writer would make of them.
struct SettingsFile {
  enum class State { missing, invalid, parsed };
  State state = State::missing;
  nlohmann::json doc;
  std::string text;
  unsigned mode = 0644;
};

// Parses a settings document. Nesting deeper than util::kMaxJsonDepth counts as not parseable:
// the writer and the comparisons recurse per level and would run out of stack.
[[nodiscard]] util::Result<nlohmann::json> parse_settings(std::string_view text);

// Reads and parses the file. A missing file is state missing; a file that does not parse is
// state invalid. The error is an io error "read {path}: {cause}".
[[nodiscard]] util::Result<SettingsFile> read_settings(const std::filesystem::path& path);

// Copies the bytes read to "{path}.bak", replacing an older backup, with the permission bits
// of the original (settings files can hold tokens).
[[nodiscard]] util::Result<void> back_up_settings(const std::filesystem::path& path, const SettingsFile& file);

// Writes the document pretty-printed, atomically, creating missing parent directories. A
// settings file that is a symbolic link is written through the link.
[[nodiscard]] util::Result<void> write_settings(const std::filesystem::path& path, const nlohmann::json& doc,
                                                unsigned mode);

}  // namespace tidewall::install

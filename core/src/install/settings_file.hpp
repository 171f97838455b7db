#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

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
  // The file's numbers as written: in `doc` each stands as the text `numberMark` followed by its
  // index, and writing puts the original text back, so 12345678901234567890123 or 1e2 keep their
  // bytes (a double would print 1.2345678901234568e+22 and 100.0).
  std::vector<std::string> numbers;
  std::string numberMark;

  // Whether nobody may write the file (no write permission bit): it is left alone.
  bool read_only() const { return state != State::missing && (mode & 0222) == 0; }
};

// Parses a settings document. Nesting deeper than util::kMaxJsonDepth counts as not parseable:
// the writer and the comparisons recurse per level and would run out of stack.
[[nodiscard]] util::Result<nlohmann::json> parse_settings(std::string_view text);

// Reads and parses the file. A missing file is state missing; a file that does not parse is
// state invalid. The error is an io error "read {path}: {cause}".
[[nodiscard]] util::Result<SettingsFile> read_settings(const std::filesystem::path& path);

// Keeps a copy of the bytes read, with the permission bits of the original (settings files can
// hold tokens). The first original goes to "{path}.bak" and is never replaced; later ones go to
// the first free "{path}.bak.{n}", unless a backup already holds these very bytes.
[[nodiscard]] util::Result<void> back_up_settings(const std::filesystem::path& path, const SettingsFile& file);

// The document pretty-printed, with the numbers of `file` put back as they were written.
std::string render_settings(const nlohmann::json& doc, const SettingsFile& file);

// Writes the document, atomically, creating missing parent directories. A settings file that is
// a symbolic link is written through the link.
[[nodiscard]] util::Result<void> write_settings(const std::filesystem::path& path, const nlohmann::json& doc,
                                                const SettingsFile& file);

}  // namespace tidewall::install

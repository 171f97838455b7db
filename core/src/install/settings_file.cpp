/*
 * Reads an agent's JSON settings file, keeping its raw bytes and permission bits, and parses it a
 * second time with every number outside strings swapped for a marked string, so that writing it
 * back restores each number exactly as it was spelled. read_settings builds the SettingsFile that
 * back_up_settings, render_settings and write_settings then take. render_settings must get the
 * same SettingsFile that produced the document, because the indices after the mark point into that
 * file's `numbers` vector.
 */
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
using nlohmann::json;

namespace {

// Bounds the names tried, ".bak" through ".bak.999", so back_up_settings always ends.
constexpr size_t kMaxBackups = 1000;

// Covers every character a JSON number can hold; in valid JSON a number is followed by a comma,
// bracket, brace or whitespace, none of which match, so the run stops at the number's end.
bool number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The text with every number outside strings replaced by the string "{mark}{index}".
std::string mark_numbers(std::string_view text, const std::string& mark, std::vector<std::string>& numbers) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      out += c;
      // The escaped character is copied with its backslash, so an escaped quote does not end the
      // string.
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    // The quote itself still reaches `out` at the bottom of the loop.
    if (c == '"') in_string = true;
    if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = i;
      while (end < text.size() && number_char(text[end])) ++end;
      // The mark begins with a control character, which the text spells as an escape.
      out += fmt::format("\"\\u0001{}{}\"", mark.substr(1), numbers.size());
      numbers.emplace_back(text.substr(i, end - i));
      // The loop's ++i then lands on the first character after the number.
      i = end - 1;
      continue;
    }
    out += c;
  }
  return out;
}

// Counts the strings (names included) that hold the mark; each must be one of ours exactly.
bool marks_are_unique(const json& value, const std::string& mark, size_t count, size_t& seen) {
  auto check = [&](const std::string& text) {
    if (text.find(mark) == std::string::npos) return true;
    ++seen;
    std::string_view rest = std::string_view(text).substr(mark.size());
    return text.starts_with(mark) && !rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos &&
           std::stoul(std::string(rest)) < count;
  };
  if (value.is_string()) return check(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // Names are checked as well as values.
      if (!check(it.key()) || !marks_are_unique(it.value(), mark, count, seen)) return false;
    }
  }
  if (value.is_array()) {
    for (const json& item : value) {
      if (!marks_are_unique(item, mark, count, seen)) return false;
    }
  }
  return true;
}

// A backup that cannot be read counts as holding other bytes.
bool same_bytes(const fs::path& path, const std::string& text) {
  auto held = util::read_file(path);
  return held && *held == text;
}

}  // namespace

util::Result<json> parse_settings(std::string_view text) {
  // Whatever JSON accepts: repeated names take the later value, as agents read them.
  return util::parse_json(text);
}

util::Result<SettingsFile> read_settings(const fs::path& path) {
  SettingsFile file;
  // A missing file comes back with empty text, mode 0644 and state missing.
  if (!util::path_exists(path)) return file;
  auto text = util::read_file_text(path);
  if (!text)
    return std::unexpected(util::CoreError::io(fmt::format("read {}: {}", path.string(), text.error().detail)));
  file.text = std::move(*text);
  struct stat st;
  // When stat fails the mode stays 0644; the mask keeps the setuid, setgid and sticky bits along
  // with the permissions.
  if (::stat(path.c_str(), &st) == 0) file.mode = st.st_mode & 07777;
  auto doc = parse_settings(file.text);
  if (!doc) {
    file.state = SettingsFile::State::invalid;
    return file;
  }
  file.state = SettingsFile::State::parsed;
  // The marked reading is the one kept; should a foreign text happen to spell a mark, a longer
  // mark is tried, and in the end the plain reading serves.
  for (std::string mark = "\x01tidewall-number-"; mark.size() < 40; mark += '~') {
    std::vector<std::string> numbers;
    auto marked = parse_settings(mark_numbers(file.text, mark, numbers));
    size_t seen = 0;
    if (!marked || !marks_are_unique(*marked, mark, numbers.size(), seen) || seen != numbers.size()) continue;
    file.doc = std::move(*marked);
    file.numbers = std::move(numbers);
    file.numberMark = std::move(mark);
    return file;
  }
  // The plain reading leaves `numbers` empty, so render_settings prints numbers the way the JSON
  // writer does.
  file.doc = std::move(*doc);
  return file;
}

util::Result<void> back_up_settings(const fs::path& path, const SettingsFile& file) {
  // n = 0 gives "{path}.bak" and n = 3 gives "{path}.bak.3". A name holding other bytes is passed
  // over, so an earlier backup is never replaced.
  for (size_t n = 0; n < kMaxBackups; ++n) {
    fs::path backup = path;
    backup += n == 0 ? std::string(".bak") : fmt::format(".bak.{}", n);
    if (util::path_exists(backup)) {
      if (same_bytes(backup, file.text)) return {};
      continue;
    }
    return util::write_file_atomic(backup, file.text, file.mode);
  }
  return std::unexpected(
      util::CoreError::io(fmt::format("back up {}: {} backups exist already", path.string(), kMaxBackups)));
}

std::string render_settings(const json& doc, const SettingsFile& file) {
  std::string text = util::to_pretty(doc);
  if (file.numbers.empty()) return text;
  // The writer escapes the mark's control character as \u0001.
  std::string written_mark = util::to_compact(json(file.numberMark));
  written_mark.pop_back();  // the closing quote
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t found = text.find(written_mark, at); found != std::string::npos; found = text.find(written_mark, at)) {
    size_t digits = found + written_mark.size();
    size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // A match that is not followed by digits and a closing quote is copied through its end, and
    // the search goes on from there.
    if (end == digits || end >= text.size() || text[end] != '"') {
      out.append(text, at, digits - at);
      at = digits;
      continue;
    }
    out.append(text, at, found - at);
    out += file.numbers[std::stoul(text.substr(digits, end - digits))];
    at = end + 1;
  }
  out.append(text, at, std::string::npos);
  return out;
}

util::Result<void> write_settings(const fs::path& path, const json& doc, const SettingsFile& file) {
  std::error_code ec;
  fs::path parent = path.parent_path();
  // A bare file name has an empty parent, and there is nothing to create.
  if (!parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(util::CoreError::io(fmt::format("mkdir {}: {}", parent.string(), ec.message())));
  }
  // A file that was missing when read gets the default mode 0644.
  return util::write_file_atomic(util::write_target(path), render_settings(doc, file), file.mode);
}

}  // namespace tidewall::install

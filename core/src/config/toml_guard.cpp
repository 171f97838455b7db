#include "config/toml_guard.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tidewall::config {
namespace {

// Where the scanner is: in a key (a table header or the left side of "="), in a value, or in a
// comment. Strings are skipped wherever they stand.
enum class Place { key, value, comment };

// Index just past the string that starts at `i` (basic, literal or multi-line); the end of the
// text when it is not closed (the TOML reader then reports it).
size_t skip_string(std::string_view text, size_t i) {
  char quote = text[i];
  bool multi = text.substr(i, 3) == std::string(3, quote);
  size_t j = i + (multi ? 3 : 1);
  while (j < text.size()) {
    if (quote == '"' && text[j] == '\\') {
      j += 2;
      continue;
    }
    if (multi ? text.substr(j, 3) == std::string(3, quote) : text[j] == quote) return j + (multi ? 3 : 1);
    if (!multi && text[j] == '\n') return j;
    ++j;
  }
  return text.size();
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::unexpected<util::CoreError> beyond_ascii(size_t line) {
  return std::unexpected(
      util::CoreError::parse(fmt::format("a character TOML allows only in strings and comments (line {})", line)));
}

}  // namespace

util::Result<void> refuse_unsafe_toml(std::string_view text) {
  Place place = Place::key;
  char last = '\n';  // the last character outside strings and comments that is not a blank
  size_t parts = 1;
  size_t line = 1;
  // The arrays ('[') and inline tables ('{') open in a value, innermost last; the keys of an
  // inline table count like any other.
  std::string open;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      last = c;
      if (place == Place::comment || open.empty()) {
        place = Place::key;
        parts = 1;
      }
      ++i;
      continue;
    }
    if (place == Place::comment) {
      ++i;
      continue;
    }
    if (c == '#') {
      place = Place::comment;
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      // A quote only opens a string at a line's start or after "=", "[", "{" or ",", and after
      // "." in a key; elsewhere (inside a bare word) the TOML library reads on through it as a bad
      // value, and what a string would hold is checked like any other text.
      bool opens =
          std::string_view("=[{,\n").find(last) != std::string_view::npos || (last == '.' && place == Place::key);
      size_t end = skip_string(text, i);
      if (!opens && !is_ascii(text.substr(i, end - i))) return beyond_ascii(line);
      for (; i < end; ++i) line += text[i] == '\n' ? 1 : 0;
      last = c;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80) return beyond_ascii(line);
    if (c != ' ' && c != '\t' && c != '\r') last = c;
    if (place == Place::key) {
      if (c == '.' && ++parts > kMaxKeyParts) {
        return std::unexpected(
            util::CoreError::parse(fmt::format("a key of more than {} dotted parts (line {})", kMaxKeyParts, line)));
      }
      if (c == '=') place = Place::value;
      if (c == ']' || c == '=') parts = 1;
    } else if (c == '{' || c == '[') {
      open.push_back(c);
      if (c == '{') place = Place::key;
    } else if ((c == '}' || c == ']') && !open.empty()) {
      open.pop_back();
    } else if (c == ',' && !open.empty() && open.back() == '{') {
      place = Place::key;
      parts = 1;
    }
    ++i;
  }
  return {};
}

}  // namespace tidewall::config

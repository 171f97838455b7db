#include "regex/translate.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "util/text.hpp"

namespace tidewall::regex {
namespace {

// The value of exactly four hexadecimal digits at `pos`, if they are there.
std::optional<uint32_t> four_hex_digits(std::string_view text, size_t pos) {
  if (pos + 4 > text.size()) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = pos; i < pos + 4; ++i) {
    int digit = util::hex_digit_value(text[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

bool is_high_surrogate(uint32_t v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low_surrogate(uint32_t v) { return v >= 0xDC00 && v <= 0xDFFF; }

// Rewrites the "\u" escape at `pos` into `out` and returns how many pattern characters it used.
size_t rewrite_u_escape(std::string_view pattern, size_t pos, std::string& out) {
  if (pos + 2 < pattern.size() && pattern[pos + 2] == '{') {
    size_t close = pattern.find('}', pos + 3);
    size_t length = close == std::string_view::npos ? pattern.size() - pos : close + 1 - pos;
    out.append(pattern.substr(pos, length));
    return length;
  }
  std::optional<uint32_t> unit = four_hex_digits(pattern, pos + 2);
  if (!unit) {
    out.append("\\u");
    return 2;
  }
  if (is_high_surrogate(*unit) && pattern.substr(pos + 6, 2) == "\\u") {
    std::optional<uint32_t> low = four_hex_digits(pattern, pos + 8);
    if (low && is_low_surrogate(*low)) {
      out += fmt::format("\\u{{{:X}}}", 0x10000 + (*unit - 0xD800) * 0x400 + (*low - 0xDC00));
      return 12;
    }
  }
  // A lone surrogate is written like any other code point; the engine refuses it.
  out += fmt::format("\\u{{{:X}}}", *unit);
  return 6;
}

std::string rewrite_unicode_escapes(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] != '\\' || i + 1 == pattern.size()) {
      out += pattern[i++];
    } else if (pattern[i + 1] == 'u') {
      i += rewrite_u_escape(pattern, i, out);
    } else {
      // Escape pairs travel together, so "\\u0041" stays an escaped backslash followed by
      // the letters "u0041" instead of turning into a backslash and the letter A.
      out.append(pattern.substr(i, 2));
      i += 2;
    }
  }
  return out;
}

struct Shorthand {
  char letter;
  std::string_view outside;  // a whole bracket expression
  std::string_view inside;   // members that join the surrounding bracket expression
};

// PCRE2 reads "\v" as every vertical space (U+2028 included), so the vertical tab is spelt
// \u{B}; code points are spelt \u{...} because PCRE2_ALT_BSUX turns \x{...} off.
constexpr Shorthand kShorthands[] = {
    {'d', "[0-9]", "0-9"},
    {'D', "[^0-9]", R"(\u{0}-\u{2F}\u{3A}-\u{10FFFF})"},
    {'w', "[0-9A-Za-z_]", "0-9A-Za-z_"},
    {'W', "[^0-9A-Za-z_]", R"(\u{0}-\u{2F}\u{3A}-\u{40}\u{5B}-\u{5E}\u{60}\u{7B}-\u{10FFFF})"},
    {'s', R"([\t\n\r\f\u{B} ])", R"(\t\n\r\f\u{B} )"},
    {'S', R"([^\t\n\r\f\u{B} ])", R"(\u{0}-\u{8}\u{E}-\u{1F}\u{21}-\u{10FFFF})"},
};

const Shorthand* find_shorthand(char letter) {
  for (const Shorthand& s : kShorthands) {
    if (s.letter == letter) return &s;
  }
  return nullptr;
}

std::string rewrite_shorthand_classes(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() * 2);
  bool inside = false;
  size_t first_member = 0;  // where a "]" is still a member of the open bracket expression
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const Shorthand* shorthand = find_shorthand(pattern[i + 1]);
      if (shorthand != nullptr) {
        out += inside ? shorthand->inside : shorthand->outside;
      } else {
        out.append(pattern.substr(i, 2));
      }
      i += 2;
      continue;
    }
    if (!inside && c == '[') {
      inside = true;
      first_member = i + 1;
      if (first_member < pattern.size() && pattern[first_member] == '^') ++first_member;
    } else if (inside && c == ']' && i != first_member) {
      inside = false;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

std::string translate_pattern(std::string_view pattern, bool keep_unicode_classes) {
  std::string escaped = rewrite_unicode_escapes(pattern);
  if (keep_unicode_classes) return escaped;
  return rewrite_shorthand_classes(escaped);
}

}  // namespace tidewall::regex

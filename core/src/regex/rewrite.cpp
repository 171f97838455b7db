#include "regex/rewrite.hpp"

#include <fmt/format.h>

#include <cctype>
#include <cstdint>
#include <vector>

#include "util/text.hpp"

namespace tidewall::regex {
namespace {

// Length of a "{n}", "{n,}" or "{n,m}" quantifier starting at `pos`, or 0 when the brace is a
// literal character.
size_t brace_quantifier_length(std::string_view text, size_t pos) {
  size_t i = pos + 1;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) ++i, ++digits;
  if (digits == 0) return 0;
  if (i < text.size() && text[i] == ',') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) ++i;
  }
  if (i >= text.size() || text[i] != '}') return 0;
  return i + 1 - pos;
}

// Index just past the bracket expression that opens at `pos`.
size_t skip_bracket(std::string_view text, size_t pos) {
  size_t i = pos + 1;
  if (i < text.size() && text[i] == '^') ++i;
  if (i < text.size() && text[i] == ']') ++i;  // a leading "]" is a member
  while (i < text.size() && text[i] != ']') {
    if (text[i] == '\\') {
      i += 2;
    } else if (text.substr(i, 2) == "[:") {
      size_t close = text.find(":]", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else {
      ++i;
    }
  }
  return i + 1;
}

// Index just past the escape at `pos`, including a braced argument such as \u{1F680}.
size_t skip_escape(std::string_view text, size_t pos) {
  size_t i = pos + 2;
  constexpr std::string_view kBraced = "uxpPNo";
  if (pos + 1 < text.size() && kBraced.find(text[pos + 1]) != std::string_view::npos && i < text.size() &&
      text[i] == '{') {
    size_t close = text.find('}', i);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  return i;
}

// Finds look-around, atomic groups, verbs, named back-references and possessive quantifiers in the
// translated text. Numbered back-references are caught by PCRE2_INFO_BACKREFMAX.
bool backtracking_features_in(std::string_view text) {
  bool after_quantifier = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 < text.size() && (text[i + 1] == 'k' || text[i + 1] == 'g')) return true;
      i = skip_escape(text, i);
      after_quantifier = false;
      continue;
    }
    if (c == '[') {
      i = skip_bracket(text, i);
      after_quantifier = false;
      continue;
    }
    if (c == '(') {
      std::string_view rest = text.substr(i);
      for (std::string_view opener : {"(?=", "(?!", "(?<=", "(?<!", "(?>", "(*"}) {
        if (util::starts_with(rest, opener)) return true;
      }
      // Skip the "?" of a group opener so it is not read as a quantifier.
      i += util::starts_with(rest, "(?") ? 2 : 1;
      after_quantifier = false;
      continue;
    }
    if (c == '+' && after_quantifier) return true;
    size_t brace = c == '{' ? brace_quantifier_length(text, i) : 0;
    if (brace > 0) {
      i += brace;
      after_quantifier = true;
      continue;
    }
    after_quantifier = c == '*' || c == '+' || c == '?';
    ++i;
  }
  return false;
}

// Callout numbers run from 1 to 255, two per repeated item.
constexpr uint32_t kLastCallout = 253;

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool all_hex(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_hex(c)) return false;
  }
  return true;
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte).
size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// PCRE2's \v: the vertical white-space characters, as members of a bracket expression.
constexpr std::string_view kVerticalSpace = R"(\x{0A}-\x{0D}\x{85}\x{2028}\x{2029})";

// Appends the RE2 form of the escape text[pos, end) to `out`; false when it has none.
bool re2_escape(std::string_view text, size_t pos, size_t end, bool in_class, Re2Form form, std::string& out) {
  std::string_view escape = text.substr(pos, end - pos);
  if (escape.size() < 2) return false;
  char c = escape[1];
  auto uc = static_cast<unsigned char>(c);
  if (uc < 0x80 && std::isalnum(uc) == 0) {
    out += escape;
    return true;
  }
  switch (c) {
    case 't':
    case 'n':
    case 'r':
    case 'f':
    case 'a':
      out += escape;
      return true;
    case 'v':
      out += in_class ? std::string(kVerticalSpace) : "[" + std::string(kVerticalSpace) + "]";
      return true;
    case 'A':
    case 'z':
      if (in_class) return false;
      out += escape;
      return true;
    case 'b':
    case 'B':
      // RE2 reads word boundaries in ASCII only; without them the match can only grow.
      return !in_class && form == Re2Form::superset;
    case 'u':
      if (escape.size() > 3 && escape[2] == '{' && escape.back() == '}' &&
          all_hex(escape.substr(3, escape.size() - 4))) {
        out += "\\x{" + std::string(escape.substr(3, escape.size() - 4)) + "}";
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Index just past the escape at `pos` as PCRE2 with PCRE2_ALT_BSUX reads it: \uHHHH and \xHH
// take their digits along.
size_t escape_end(std::string_view text, size_t pos) {
  if (pos + 1 < text.size() && text[pos + 1] == 'u' && pos + 2 < text.size() && text[pos + 2] != '{' &&
      pos + 6 <= text.size() && all_hex(text.substr(pos + 2, 4))) {
    return pos + 6;
  }
  if (pos + 1 < text.size() && text[pos + 1] == 'x' && pos + 4 <= text.size() && all_hex(text.substr(pos + 2, 2))) {
    return pos + 4;
  }
  if (pos + 1 < text.size()) return pos + 1 + utf8_length(static_cast<unsigned char>(text[pos + 1]));
  return skip_escape(text, pos);
}

bool append_re2_escape(std::string_view text, size_t pos, size_t end, bool in_class, Re2Form form, std::string& out) {
  std::string_view escape = text.substr(pos, end - pos);
  if (escape.size() == 6 && escape[1] == 'u') {
    out += "\\x{" + std::string(escape.substr(2)) + "}";
    return true;
  }
  if (escape.size() == 4 && escape[1] == 'x') {
    out += escape;
    return true;
  }
  return re2_escape(text, pos, end, in_class, form, out);
}

// Index just past the escape at `pos`, braced arguments (\u{...}) included.
size_t full_escape_end(std::string_view text, size_t pos) {
  if (pos + 2 < text.size() && text[pos + 2] == '{') return skip_escape(text, pos);
  return escape_end(text, pos);
}

// Copies the bracket expression at `pos` into `out` in RE2 syntax; returns the index past it or
// npos when a member has no faithful rewrite.
size_t re2_bracket(std::string_view text, size_t pos, Re2Form form, std::string& out) {
  size_t i = pos + 1;
  out += '[';
  if (i < text.size() && text[i] == '^') {
    out += '^';
    ++i;
  }
  if (i < text.size() && text[i] == ']') {
    out += "\\]";
    ++i;
  }
  while (i < text.size() && text[i] != ']') {
    char c = text[i];
    if (c == '\\') {
      size_t end = full_escape_end(text, i);
      if (!append_re2_escape(text, i, end, true, form, out)) return std::string_view::npos;
      i = end;
    } else if (c == '[') {
      if (text.substr(i, 2) == "[:" || text.substr(i, 2) == "[=" || text.substr(i, 2) == "[.") {
        return std::string_view::npos;
      }
      out += "\\[";
      ++i;
    } else {
      size_t n = utf8_length(static_cast<unsigned char>(c));
      out += text.substr(i, n);
      i += n;
    }
  }
  if (i >= text.size()) return std::string_view::npos;
  out += ']';
  return i + 1;
}

// Index of the ")" that closes the group opening at `pos`, or npos.
size_t group_end(std::string_view text, size_t pos) {
  int depth = 0;
  size_t i = pos;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      i = full_escape_end(text, i);
      continue;
    }
    if (c == '[') {
      i = skip_bracket(text, i);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return i;
    ++i;
  }
  return std::string_view::npos;
}

// Length of the quantifier at `pos` ("*", "+", "?" or a brace form), 0 when there is none.
size_t quantifier_length(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  char c = text[pos];
  if (c == '*' || c == '+' || c == '?') return 1;
  if (c == '{') return brace_quantifier_length(text, pos);
  return 0;
}

}  // namespace

bool uses_backtracking_features(std::string_view translated) { return backtracking_features_in(translated); }

std::optional<std::string> to_re2_syntax(std::string_view text, Re2Form form) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      size_t end = full_escape_end(text, i);
      if (!append_re2_escape(text, i, end, false, form, out)) return std::nullopt;
      i = end;
    } else if (c == '[') {
      i = re2_bracket(text, i, form, out);
      if (i == std::string_view::npos) return std::nullopt;
    } else if (c == '(') {
      std::string_view rest = text.substr(i);
      if (util::starts_with(rest, "(?=") || util::starts_with(rest, "(?!") || util::starts_with(rest, "(?<=") ||
          util::starts_with(rest, "(?<!")) {
        size_t close = group_end(text, i);
        if (form == Re2Form::exact || close == std::string_view::npos) return std::nullopt;
        if (quantifier_length(text, close + 1) > 0) return std::nullopt;
        i = close + 1;  // an assertion dropped: the match can only grow
      } else if (util::starts_with(rest, "(?>")) {
        if (form == Re2Form::exact) return std::nullopt;
        out += "(?:";
        i += 3;
      } else if (util::starts_with(rest, "(?:")) {
        out += "(?:";
        i += 3;
      } else if (util::starts_with(rest, "(?")) {
        return std::nullopt;
      } else {
        out += '(';
        ++i;
      }
    } else if (size_t q = quantifier_length(text, i); q > 0) {
      out += text.substr(i, q);
      i += q;
      if (i < text.size() && text[i] == '?') {
        out += '?';
        ++i;
      } else if (i < text.size() && text[i] == '+') {
        if (form == Re2Form::exact) return std::nullopt;
        ++i;  // possessive read as greedy: the match can only grow
      }
    } else if (c == '{' || c == '}') {
      out += '\\';
      out += c;
      ++i;
    } else {
      size_t n = utf8_length(static_cast<unsigned char>(c));
      out += text.substr(i, n);
      i += n;
    }
  }
  return out;
}

std::optional<std::string> with_step_callouts(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  // Where the last complete item starts in `out`, per open group; npos when none.
  std::vector<size_t> group_starts;
  size_t item_start = std::string::npos;
  uint32_t next_callout = 1;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    size_t begin = out.size();
    if (c == '\\') {
      if (i + 1 < text.size() && (text[i + 1] == 'Q' || text[i + 1] == 'E')) return std::nullopt;
      size_t end = full_escape_end(text, i);
      out += text.substr(i, end - i);
      i = end;
      item_start = begin;
    } else if (c == '[') {
      size_t end = skip_bracket(text, i);
      if (end > text.size()) return std::nullopt;
      out += text.substr(i, end - i);
      i = end;
      item_start = begin;
    } else if (c == '(') {
      std::string_view rest = text.substr(i);
      if (util::starts_with(rest, "(*") || util::starts_with(rest, "(?#")) return std::nullopt;
      if (util::starts_with(rest, "(?") && !util::starts_with(rest, "(?:") && !util::starts_with(rest, "(?=") &&
          !util::starts_with(rest, "(?!") && !util::starts_with(rest, "(?<=") && !util::starts_with(rest, "(?<!") &&
          !util::starts_with(rest, "(?>")) {
        return std::nullopt;
      }
      group_starts.push_back(begin);
      out += '(';
      ++i;
      item_start = std::string::npos;
    } else if (c == ')') {
      if (group_starts.empty()) return std::nullopt;
      out += ')';
      ++i;
      item_start = group_starts.back();
      group_starts.pop_back();
    } else if (c == '|') {
      out += '|';
      ++i;
      item_start = std::string::npos;
    } else if (size_t q = quantifier_length(text, i); q > 0 && item_start != std::string::npos) {
      size_t suffix = i + q < text.size() && (text[i + q] == '?' || text[i + q] == '+') ? 1 : 0;
      if (c == '?') {
        out += text.substr(i, q + suffix);
      } else {
        if (next_callout > kLastCallout) return std::nullopt;
        out.insert(item_start, fmt::format("(?C{})", next_callout));
        out += text.substr(i, q + suffix);
        out += fmt::format("(?C{})", next_callout + 1);
        next_callout += 2;
      }
      i += q + suffix;
      item_start = std::string::npos;
    } else {
      size_t n = utf8_length(static_cast<unsigned char>(c));
      out += text.substr(i, n);
      i += n;
      item_start = begin;
    }
  }
  if (!group_starts.empty()) return std::nullopt;
  return out;
}

}  // namespace tidewall::regex

/*
 * Reads the quoting and expansion constructs of one shell word for the Reader: backslashes,
 * single, double and ANSI-C quotes, dollar forms and backquotes. quoted_char handles one construct
 * and hands `$` to dollar, which chooses among ANSI-C quoting, `$"..."`, arithmetic, command
 * substitution, parameter expansion and simple parameters. Each method moves p_ past what it
 * consumed and appends quote-removed text, while an expansion only appends a marker through
 * mark_expansion and sets dynamic (and splits when unquoted). Substitutions inside are read into
 * the same script, and each nesting level is counted by enter and leave.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "agent/shell_reader.hpp"
#include "util/text.hpp"

namespace tidewall::agent::shell_detail {
namespace {

// Encodes a code point in one to four UTF-8 bytes; ansi_c_quoted caps the value at 0x10FFFF first.
// For example, 0xE9 becomes 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The words a command starts with that belong to the shell's grammar, not to the command:
// `if git commit -n` runs `git commit -n`.
}  // namespace

bool Reader::quoted_char(ShellWord& w, bool inDoubleQuotes) {
  const char c = s_[p_];
  if (c == '\\') {
    const char next = at(p_ + 1);
    // A backslash before a newline is a line continuation: both bytes vanish from the word.
    if (next == '\n') {
      p_ += 2;
      return true;
    }
    // A backslash that is the last byte of the text is kept as a literal backslash.
    if (p_ + 1 >= s_.size()) {
      w.text += '\\';
      ++p_;
      return true;
    }
    // Inside double quotes a backslash escapes only `$`, a backquote, `"` and `\`, so in "\n" both
    // bytes stay.
    const bool escapes = !inDoubleQuotes || next == '$' || next == '`' || next == '"' || next == '\\';
    if (!escapes) w.text += '\\';
    w.text += next;
    w.quoted = true;
    p_ += 2;
    return true;
  }
  if (c == '$') return dollar(w, inDoubleQuotes);
  if (c == '`') return backquoted(w, inDoubleQuotes);
  // Single quotes take everything up to the next quote literally, with no escapes.
  if (!inDoubleQuotes && c == '\'') {
    const std::size_t end = s_.find('\'', p_ + 1);
    if (end == std::string_view::npos) return fail("unterminated '");
    w.text.append(s_.substr(p_ + 1, end - p_ - 1));
    w.quoted = true;
    p_ = end + 1;
    return true;
  }
  if (!inDoubleQuotes && c == '"') {
    ++p_;
    return double_quoted(w);
  }
  w.text += c;
  ++p_;
  return true;
}

bool Reader::double_quoted(ShellWord& w) {
  // Set even for "", so an empty quoted word still counts as quoted.
  w.quoted = true;
  while (p_ < s_.size()) {
    if (s_[p_] == '"') {
      ++p_;
      return true;
    }
    if (!quoted_char(w, true)) return false;
  }
  return fail("unterminated \"");
}

// $'...': backslash escapes are decoded, so that $'\x2dn' is read as the -n it is.
bool Reader::ansi_c_quoted(ShellWord& w) {
  w.quoted = true;
  // Skips the `$` and the opening quote.
  p_ += 2;
  while (p_ < s_.size()) {
    const char c = s_[p_];
    if (c == '\'') {
      ++p_;
      return true;
    }
    if (c != '\\') {
      w.text += c;
      ++p_;
      continue;
    }
    const char e = at(p_ + 1);
    p_ += 2;
    static constexpr std::string_view kFrom = "abeEfnrtv\\'\"?";
    static constexpr std::string_view kTo = "\a\b\x1b\x1b\f\n\r\t\v\\'\"?";
    // Simple escapes map by position in kFrom to the byte at the same position in kTo.
    if (const std::size_t k = kFrom.find(e); k != std::string_view::npos && e != '\0') {
      w.text += kTo[k];
    } else if (e >= '0' && e <= '7') {
      // Octal takes up to three digits in all, masked to one byte: \101 gives 65, and \777 gives
      // 0x1FF & 0xFF = 0xFF.
      unsigned code = static_cast<unsigned>(e - '0');
      for (int i = 0; i < 2 && at(p_) >= '0' && at(p_) <= '7'; ++i)
        code = code * 8 + static_cast<unsigned>(s_[p_++] - '0');
      w.text += static_cast<char>(code & 0xFF);
    } else if (e == 'x' || e == 'u' || e == 'U') {
      const int maxDigits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      std::uint32_t code = 0;
      int digits = 0;
      while (digits < maxDigits && util::hex_digit_value(at(p_)) >= 0)
        code = code * 16 + static_cast<std::uint32_t>(util::hex_digit_value(s_[p_++])), ++digits;
      if (digits == 0) return fail("an escape in $'...' the reader does not follow");
      if (e == 'x')
        w.text += static_cast<char>(code);
      else
        append_utf8(w.text, code > 0x10FFFF ? 0xFFFD : code);
    } else {
      return fail("an escape in $'...' the reader does not follow");
    }
  }
  return fail("unterminated $'");
}

bool Reader::dollar(ShellWord& w, bool inQuotes) {
  const char next = at(p_ + 1);
  // `$'...'` and `$"..."` are quoting only outside double quotes.
  if (next == '\'' && !inQuotes) return ansi_c_quoted(w);
  if (next == '"' && !inQuotes) {
    p_ += 2;
    return double_quoted(w);
  }
  // `$((` is tested before `$(` so that arithmetic wins.
  if (next == '(' && at(p_ + 2) == '(') return arithmetic(w, inQuotes);
  if (next == '(') {
    p_ += 1;
    return command_substitution(w, inQuotes);
  }
  if (next == '{') return parameter_expansion(w, inQuotes);
  if (is_name_start(next)) {
    p_ += 2;
    while (is_name_char(at(p_))) ++p_;
    mark_expansion(w, inQuotes, "$");
    return true;
  }
  // Special parameters are a single byte, as in `$1`, `$@` or `$?`.
  if (next != '\0' && std::string_view("0123456789@*#?-$!").find(next) != std::string_view::npos) {
    p_ += 2;
    mark_expansion(w, inQuotes, "$");
    return true;
  }
  // A `$` that starts no expansion, such as one at the end or before a blank, is kept literally.
  w.text += '$';
  ++p_;
  return true;
}

// $(...) and <(...): p_ is at the opening parenthesis. Its commands join the script.
bool Reader::command_substitution(ShellWord& w, bool inQuotes) {
  ++p_;
  if (!enter()) return false;
  // parse_list stops just after the matching `)`, and the substitution's commands go into script_
  // while the word keeps only a marker.
  if (!parse_list(true)) return false;
  leave();
  mark_expansion(w, inQuotes, "$(...)");
  return true;
}

bool Reader::parameter_expansion(ShellWord& w, bool inQuotes) {
  p_ += 2;
  if (!enter()) return false;
  // The contents are read into a discarded word so that quotes inside are checked and nested
  // substitutions add their commands.
  ShellWord inner;
  while (p_ < s_.size() && s_[p_] != '}') {
    if (!quoted_char(inner, false)) return false;
  }
  if (p_ >= s_.size()) return fail("unterminated ${");
  ++p_;
  leave();
  mark_expansion(w, inQuotes, "${...}");
  return true;
}

bool Reader::arithmetic(ShellWord& w, bool inQuotes) {
  p_ += 3;
  if (!enter()) return false;
  ShellWord inner;
  // Counts inner parentheses, so in `$(( (1) ))` the `)` after 1 drops open to 0 and only the
  // final `))` closes.
  int open = 0;
  while (p_ < s_.size()) {
    const char c = s_[p_];
    if (c == ')' && open == 0 && at(p_ + 1) == ')') {
      p_ += 2;
      leave();
      mark_expansion(w, inQuotes, "$((...))");
      return true;
    }
    if (c == '(' || c == ')') {
      open += c == '(' ? 1 : -1;
      if (open < 0) return fail("unbalanced $((");
      ++p_;
      continue;
    }
    if (!quoted_char(inner, false)) return false;
  }
  return fail("unterminated $((");
}

bool Reader::backquoted(ShellWord& w, bool inQuotes) {
  std::string inner;
  std::size_t i = p_ + 1;
  for (; i < s_.size() && s_[i] != '`'; ++i) {
    const char next = at(i + 1);
    // Unescapes first: a backslash before a backquote, `\` or `$` (or `"` inside double quotes) is
    // dropped, and any other backslash is kept.
    if (s_[i] == '\\' && (next == '`' || next == '\\' || next == '$' || (inQuotes && next == '"'))) ++i;
    inner += s_[i];
  }
  if (i >= s_.size()) return fail("unterminated `");
  p_ = i + 1;
  if (!enter()) return false;
  // The unescaped text is read as a whole script by its own reader, sharing the budget and the
  // script.
  Reader nested(inner, budget_, script_);
  if (!nested.read_all()) return fail(nested.error());
  leave();
  mark_expansion(w, inQuotes, "`...`");
  return true;
}

}  // namespace tidewall::agent::shell_detail

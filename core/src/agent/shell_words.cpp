#include "agent/shell_words.hpp"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace tidewall::agent {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_word(char c) {
  return is_blank(c) || c == '\n' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '(' || c == ')';
}
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
bool is_skipped_keyword(std::string_view w) {
  static constexpr std::string_view kWords[] = {"if",    "then",  "else", "elif", "fi", "do",  "done",
                                                "while", "until", "!",    "{",    "}",  "time"};
  for (std::string_view k : kWords) {
    if (w == k) return true;
  }
  return false;
}

bool is_assignment(const ShellWord& w) {
  const std::string& t = w.text;
  if (t.empty() || !is_name_start(t[0])) return false;
  std::size_t i = 1;
  while (i < t.size() && is_name_char(t[i])) ++i;
  if (i < t.size() && t[i] == '+') ++i;
  return i < t.size() && t[i] == '=' && i < w.plainPrefix;
}

struct PendingHeredoc {
  std::string delimiter;
  bool stripTabs = false;
  std::size_t index = 0;
};

// One reading position over one text. Substitutions of the same text are read by the same
// reader, one call level deeper; backquotes and here-document bodies, whose text is first
// unescaped, get a reader of their own over that text.
class Reader {
 public:
  Reader(std::string_view text, ShellBudget& budget, ShellScript& script)
      : s_(text), budget_(budget), script_(script) {}

  bool read_all() {
    if (!spend(s_.size())) return false;
    if (!parse_list(false)) return false;
    if (!pending_.empty()) return fail("unterminated here-document");
    return true;
  }
  // A here-document body with expansions: read like a double-quoted text that has no quotes.
  bool read_heredoc_body(ShellWord& w) {
    if (!spend(s_.size())) return false;
    while (p_ < s_.size()) {
      if (!quoted_char(w, false)) return false;
    }
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  std::string_view s_;
  std::size_t p_ = 0;
  ShellBudget& budget_;
  ShellScript& script_;
  std::vector<PendingHeredoc> pending_;
  std::string error_;

  bool fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }
  bool spend(std::size_t n) {
    if (n > budget_.bytesLeft) return fail("the command is too long to check");
    budget_.bytesLeft -= n;
    return true;
  }
  bool enter() {
    if (++budget_.depth > budget_.maxDepth) return fail("it nests too deeply");
    return true;
  }
  void leave() { --budget_.depth; }
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }

  bool parse_list(bool inSubstitution);
  bool finish(ShellCommand& cmd);
  bool add_word(ShellCommand& cmd, ShellWord w);
  bool redirect(ShellCommand& cmd);
  bool read_heredoc_bodies();
  bool read_word(ShellWord& w);
  bool quoted_char(ShellWord& w, bool inDoubleQuotes);
  bool double_quoted(ShellWord& w);
  bool ansi_c_quoted(ShellWord& w);
  bool dollar(ShellWord& w, bool inQuotes);
  bool command_substitution(ShellWord& w, bool inQuotes);
  bool parameter_expansion(ShellWord& w, bool inQuotes);
  bool arithmetic(ShellWord& w, bool inQuotes);
  bool backquoted(ShellWord& w, bool inQuotes);
  void mark_expansion(ShellWord& w, bool inQuotes, std::string_view marker) {
    w.dynamic = true;
    if (!inQuotes) w.splits = true;
    w.text += marker;
  }
};

bool Reader::finish(ShellCommand& cmd) {
  if (!cmd.words.empty() || !cmd.assignments.empty() || !cmd.redirects.empty() || cmd.definesFunction) {
    script_.commands.push_back(std::move(cmd));
  }
  cmd = ShellCommand{};
  return true;
}

// A list of commands up to the end of the text or, inside $(...), up to its closing parenthesis.
bool Reader::parse_list(bool inSubstitution) {
  ShellCommand cmd;
  int parens = 0;  // open subshells, which need no structure of their own: every command is judged
  while (true) {
    while (is_blank(at(p_)) || (at(p_) == '\\' && at(p_ + 1) == '\n')) p_ += is_blank(at(p_)) ? 1 : 2;
    if (p_ >= s_.size()) {
      if (inSubstitution) return fail("unterminated $(");
      if (parens > 0) return fail("unterminated (");
      return finish(cmd);
    }
    const char c = s_[p_];
    if (c == '#') {
      while (p_ < s_.size() && s_[p_] != '\n') ++p_;
    } else if (c == '\n') {
      finish(cmd);
      ++p_;
      if (!read_heredoc_bodies()) return false;
    } else if (c == ';' || (c == '&' && at(p_ + 1) != '>')) {
      finish(cmd);
      p_ += (at(p_ + 1) == c || (c == ';' && at(p_ + 1) == '&')) ? 2 : 1;
    } else if (c == '|') {
      finish(cmd);
      const bool orList = at(p_ + 1) == '|';
      p_ += (orList || at(p_ + 1) == '&') ? 2 : 1;
      cmd.pipedIn = !orList;
    } else if (c == '(') {
      if (cmd.words.size() == 1 && cmd.assignments.empty() && cmd.redirects.empty()) {
        ++p_;
        while (is_blank(at(p_))) ++p_;
        if (at(p_) != ')') return fail("unexpected ( after a word");
        ++p_;
        cmd.definesFunction = true;
        finish(cmd);
      } else if (cmd.words.empty() && cmd.assignments.empty()) {
        ++parens;
        ++p_;
      } else {
        return fail("unexpected (");
      }
    } else if (c == ')') {
      finish(cmd);
      ++p_;
      if (parens > 0) {
        --parens;
      } else if (inSubstitution) {
        return true;
      } else {
        return fail("unbalanced )");
      }
    } else if ((c == '<' || c == '>' || c == '&') && at(p_ + 1) != '(') {
      if (!redirect(cmd)) return false;
    } else {
      ShellWord w;
      if (!read_word(w)) return false;
      const bool fdNumber = !w.quoted && !w.dynamic && !w.text.empty() &&
                            w.text.find_first_not_of("0123456789") == std::string::npos &&
                            (at(p_) == '<' || at(p_) == '>');
      if (!fdNumber && !add_word(cmd, std::move(w))) return false;
    }
  }
}

bool Reader::add_word(ShellCommand& cmd, ShellWord w) {
  if (cmd.words.empty()) {
    if (is_assignment(w)) {
      cmd.assignments.push_back(std::move(w));
      return true;
    }
    if (!w.quoted && !w.dynamic && cmd.assignments.empty() && !cmd.definesFunction) {
      if (is_skipped_keyword(w.text)) return true;
      if (w.text == "function") {
        cmd.definesFunction = true;
        return true;
      }
    }
  } else if (cmd.definesFunction && cmd.words.size() == 1 && !w.quoted && w.text == "{") {
    // `function name {`: the header ends here and the body's commands follow.
    return finish(cmd);
  }
  cmd.words.push_back(std::move(w));
  return true;
}

bool Reader::redirect(ShellCommand& cmd) {
  static constexpr std::string_view kOps[] = {"&>>", "<<<", "<<-", "&>", "<<", "<>", "<&", ">>", ">|", ">&", "<", ">"};
  ShellRedirect r;
  for (std::string_view op : kOps) {
    if (s_.substr(p_, op.size()) == op) {
      r.op = op;
      break;
    }
  }
  if (r.op.empty()) return fail("unexpected &");
  p_ += r.op.size();
  while (is_blank(at(p_))) ++p_;
  if (p_ >= s_.size() || ends_word(s_[p_])) return fail("a redirection without a target");
  if (!read_word(r.target)) return false;
  if (r.op == "<<" || r.op == "<<-") {
    if (r.target.dynamic) return fail("a here-document delimiter with an expansion");
    r.heredoc = script_.heredocs.size();
    script_.heredocs.push_back(ShellHeredoc{{}, !r.target.quoted, false});
    pending_.push_back(PendingHeredoc{r.target.text, r.op == "<<-", r.heredoc});
  }
  cmd.redirects.push_back(std::move(r));
  return true;
}

// The bodies of the here-documents opened on the line that just ended, in order.
bool Reader::read_heredoc_bodies() {
  for (const PendingHeredoc& h : pending_) {
    std::string body;
    bool found = false;
    while (p_ < s_.size()) {
      std::size_t end = s_.find('\n', p_);
      if (end == std::string_view::npos) end = s_.size();
      std::string_view line = s_.substr(p_, end - p_);
      p_ = end < s_.size() ? end + 1 : end;
      if (h.stripTabs) line.remove_prefix(std::min(line.size(), line.find_first_not_of('\t')));
      if (line == h.delimiter) {
        found = true;
        break;
      }
      body.append(line);
      body += '\n';
    }
    if (!found) return fail("unterminated here-document");
    ShellHeredoc& doc = script_.heredocs[h.index];
    doc.done = true;
    if (doc.expands) {
      // Substitutions in the body run: read them as commands.
      ShellWord w;
      if (!enter()) return false;
      Reader inner(body, budget_, script_);
      if (!inner.read_heredoc_body(w)) return fail(inner.error());
      leave();
      doc.expands = w.dynamic;
    }
    doc.body = std::move(body);
  }
  pending_.clear();
  return true;
}

bool Reader::read_word(ShellWord& w) {
  bool braceOpen = false;
  bool braceList = false;
  bool bracketOpen = false;
  bool plain = true;
  while (p_ < s_.size()) {
    const char c = s_[p_];
    if ((c == '<' || c == '>') && at(p_ + 1) == '(') {
      ++p_;
      // <(...) becomes one file name, never several words.
      if (!command_substitution(w, true)) return false;
      plain = false;
      continue;
    }
    if (ends_word(c)) break;
    const std::size_t before = w.text.size();
    if (c == '\\' || c == '\'' || c == '"' || c == '$' || c == '`') {
      if (!quoted_char(w, false)) return false;
      plain = false;
      continue;
    }
    if (c == '*' || c == '?' || (c == ']' && bracketOpen)) w.splits = true;
    if (c == '[') bracketOpen = true;
    if (c == '{') braceOpen = true;
    if (braceOpen && (c == ',' || (c == '.' && at(p_ + 1) == '.'))) braceList = true;
    if (c == '}' && braceList) w.splits = true;
    w.text += c;
    ++p_;
    if (plain) w.plainPrefix = before + 1;
  }
  return true;
}

// One quoting or expansion construct, or one plain byte inside double quotes or a body.
bool Reader::quoted_char(ShellWord& w, bool inDoubleQuotes) {
  const char c = s_[p_];
  if (c == '\\') {
    const char next = at(p_ + 1);
    if (next == '\n') {
      p_ += 2;
      return true;
    }
    if (p_ + 1 >= s_.size()) {
      w.text += '\\';
      ++p_;
      return true;
    }
    const bool escapes = !inDoubleQuotes || next == '$' || next == '`' || next == '"' || next == '\\';
    if (!escapes) w.text += '\\';
    w.text += next;
    w.quoted = true;
    p_ += 2;
    return true;
  }
  if (c == '$') return dollar(w, inDoubleQuotes);
  if (c == '`') return backquoted(w, inDoubleQuotes);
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
    if (const std::size_t k = kFrom.find(e); k != std::string_view::npos && e != '\0') {
      w.text += kTo[k];
    } else if (e >= '0' && e <= '7') {
      unsigned code = static_cast<unsigned>(e - '0');
      for (int i = 0; i < 2 && at(p_) >= '0' && at(p_) <= '7'; ++i)
        code = code * 8 + static_cast<unsigned>(s_[p_++] - '0');
      w.text += static_cast<char>(code & 0xFF);
    } else if (e == 'x' || e == 'u' || e == 'U') {
      const int maxDigits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      std::uint32_t code = 0;
      int digits = 0;
      while (digits < maxDigits && hex_value(at(p_)) >= 0)
        code = code * 16 + static_cast<std::uint32_t>(hex_value(s_[p_++])), ++digits;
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
  if (next == '\'' && !inQuotes) return ansi_c_quoted(w);
  if (next == '"' && !inQuotes) {
    p_ += 2;
    return double_quoted(w);
  }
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
  if (next != '\0' && std::string_view("0123456789@*#?-$!").find(next) != std::string_view::npos) {
    p_ += 2;
    mark_expansion(w, inQuotes, "$");
    return true;
  }
  w.text += '$';
  ++p_;
  return true;
}

// $(...) and <(...): p_ is at the opening parenthesis. Its commands join the script.
bool Reader::command_substitution(ShellWord& w, bool inQuotes) {
  ++p_;
  if (!enter()) return false;
  if (!parse_list(true)) return false;
  leave();
  mark_expansion(w, inQuotes, "$(...)");
  return true;
}

bool Reader::parameter_expansion(ShellWord& w, bool inQuotes) {
  p_ += 2;
  if (!enter()) return false;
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
    if (s_[i] == '\\' && (next == '`' || next == '\\' || next == '$' || (inQuotes && next == '"'))) ++i;
    inner += s_[i];
  }
  if (i >= s_.size()) return fail("unterminated `");
  p_ = i + 1;
  if (!enter()) return false;
  Reader nested(inner, budget_, script_);
  if (!nested.read_all()) return fail(nested.error());
  leave();
  mark_expansion(w, inQuotes, "`...`");
  return true;
}

}  // namespace

std::expected<void, std::string> read_nested_shell(std::string_view text, ShellBudget& budget, ShellScript& script) {
  if (++budget.depth > budget.maxDepth) {
    --budget.depth;
    return std::unexpected(std::string("it nests too deeply"));
  }
  Reader reader(text, budget, script);
  const bool ok = reader.read_all();
  --budget.depth;
  if (!ok) return std::unexpected(reader.error());
  return {};
}

std::expected<ShellScript, std::string> read_shell(std::string_view text, ShellBudget& budget) {
  ShellScript script;
  Reader reader(text, budget, script);
  if (!reader.read_all()) return std::unexpected(reader.error());
  return script;
}

}  // namespace tidewall::agent

#pragma once

// The reader behind read_shell, shared by its two source files: shell_words.cpp reads lists,
// words and here-documents, shell_expansions.cpp reads quotes and expansions.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "agent/shell_words.hpp"

namespace tidewall::agent::shell_detail {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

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

}  // namespace tidewall::agent::shell_detail

/*
 * Splits a command line into the simple commands of a ShellScript, as a POSIX shell would, while
 * running nothing. parse_list walks the text, ending a command at newlines, `;`, `&`, `|` and
 * parentheses, passes words to add_word and operators to redirect, and finish stores each
 * non-empty command before resetting it. Here-document delimiters that redirect queues are read by
 * read_heredoc_bodies right after the next newline. read_word gathers one word and leaves quotes
 * and expansions to shell_expansions.cpp. read_shell and read_nested_shell wrap a Reader and turn
 * its first error into a parse error.
 */
#include "agent/shell_words.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "agent/shell_reader.hpp"

namespace tidewall::agent {
namespace shell_detail {
namespace {

// `{` and `}` are absent, so they are read as words.
bool ends_word(char c) {
  return is_blank(c) || c == '\n' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '(' || c == ')';
}

// Skipping these lets the following word count as the program, as in `! git commit`.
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
  // `NAME=` or `NAME+=` counts only if the `=` lies within the plain prefix, so `'A'=1` is an
  // argument. For `X+=y`: i reaches 1 at `+`, then 2 at `=`, and 2 < plainPrefix 4.
  return i < t.size() && t[i] == '=' && i < w.plainPrefix;
}

}  // namespace

bool Reader::finish(ShellCommand& cmd) {
  // A command of only assignments or redirections, like `GIT_DIR=x` or `> f`, is kept too.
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
    // A `#` at the start of a word begins a comment running to the end of the line.
    if (c == '#') {
      while (p_ < s_.size() && s_[p_] != '\n') ++p_;
    } else if (c == '\n') {
      finish(cmd);
      ++p_;
      // The bodies of here-documents opened on this line follow the newline.
      if (!read_heredoc_bodies()) return false;
    } else if (c == ';' || (c == '&' && at(p_ + 1) != '>')) {
      finish(cmd);
      // Steps over `;`, `;;`, `;&`, `&` or `&&`, while `&>` is left to redirect.
      p_ += (at(p_ + 1) == c || (c == ';' && at(p_ + 1) == '&')) ? 2 : 1;
    } else if (c == '|') {
      finish(cmd);
      const bool orList = at(p_ + 1) == '|';
      p_ += (orList || at(p_ + 1) == '&') ? 2 : 1;
      // Set after finish's reset, so it marks the next command; `|` and `|&` pipe into it, but
      // `||` does not.
      cmd.pipedIn = !orList;
    } else if (c == '(') {
      // A lone word followed by `()` is a function header; its body's commands follow as separate
      // commands.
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
      // An all-digit plain word right before `<` or `>` is a descriptor number, such as the 2 of
      // `2>err`, and is dropped instead of being kept as an argument.
      const bool fdNumber = !w.quoted && !w.dynamic && !w.text.empty() &&
                            w.text.find_first_not_of("0123456789") == std::string::npos &&
                            (at(p_) == '<' || at(p_) == '>');
      if (!fdNumber && !add_word(cmd, std::move(w))) return false;
    }
  }
}

bool Reader::add_word(ShellCommand& cmd, ShellWord w) {
  if (cmd.words.empty()) {
    // Assignments are recognised only before the program; after it, `a=b` is an ordinary argument.
    if (is_assignment(w)) {
      cmd.assignments.push_back(std::move(w));
      return true;
    }
    // Keywords and `function` are skipped only when literal and first, so `'if'` is taken as a
    // program.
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
  // Longer operators are tried first, so `<<-` is not read as `<<` followed by `-`.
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
    // The delimiter must be static, and a quoted delimiter means the body is not expanded.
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
      // For `<<-`, leading tabs are stripped from every line, both before the delimiter comparison
      // and in the body.
      if (h.stripTabs) line.remove_prefix(std::min(line.size(), line.find_first_not_of('\t')));
      if (line == h.delimiter) {
        found = true;
        break;
      }
      body.append(line);
      body += '\n';
    }
    if (!found) return fail("unterminated here-document");
    bool expands = script_.heredocs[h.index].expands;
    if (expands) {
      // Substitutions in the body run: read them as commands. Their own here-documents grow
      // script_.heredocs, so no reference into it is held across this reading.
      ShellWord w;
      if (!enter()) return false;
      Reader inner(body, budget_, script_);
      if (!inner.read_heredoc_body(w)) return fail(inner.error());
      leave();
      // The body stays expanding only if it actually held an expansion.
      expands = w.dynamic;
    }
    ShellHeredoc& doc = script_.heredocs[h.index];
    // Marks that the delimiter line was found.
    doc.done = true;
    doc.expands = expands;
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
    // `<(` or `>(` inside a word: p_ steps to the parenthesis and the substitution is read with
    // inQuotes true, so the word does not split.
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
    // plainPrefix grows only until the first quote or expansion: in `A=$x` it stops at 2.
    if (plain) w.plainPrefix = before + 1;
  }
  return true;
}

// One quoting or expansion construct, or one plain byte inside double quotes or a body.
}  // namespace shell_detail

util::Result<void> read_nested_shell(std::string_view text, ShellBudget& budget, ShellScript& script) {
  // Counts one nesting level for the nested script and undoes it on every path; the commands are
  // appended to the caller's script.
  if (++budget.depth > budget.maxDepth) {
    --budget.depth;
    return std::unexpected(util::CoreError::parse("it nests too deeply"));
  }
  shell_detail::Reader reader(text, budget, script);
  const bool ok = reader.read_all();
  --budget.depth;
  if (!ok) return std::unexpected(util::CoreError::parse(reader.error()));
  return {};
}

util::Result<ShellScript> read_shell(std::string_view text, ShellBudget& budget) {
  ShellScript script;
  // The budget's bytesLeft must cover the text, or read_all fails with "too long".
  shell_detail::Reader reader(text, budget, script);
  if (!reader.read_all()) return std::unexpected(util::CoreError::parse(reader.error()));
  return script;
}

}  // namespace tidewall::agent

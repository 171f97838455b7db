#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace tidewall::agent {

// One word of a simple command after quote removal. What the shell only knows when it runs
// (a variable, a substitution, a glob) leaves the text unknown: `dynamic` says so, and `splits`
// says the word may even become several words or none, which is how `$F` or `{-n,-m\ x}` slip
// an option past a reader of the literal text.
struct ShellWord {
  std::string text;             // quote-removed; an expansion leaves a marker such as "$(...)"
  bool quoted = false;          // some part was quoted or escaped
  bool dynamic = false;         // holds $x, ${x}, $(...), `...`, $((...)) or <(...)
  bool splits = false;          // holds an unquoted expansion, glob or brace list
  std::size_t plainPrefix = 0;  // leading bytes of `text` that were plain, unquoted characters
};

struct ShellRedirect {
  std::string op;           // "<", ">", ">>", ">|", "<>", "&>", "&>>", ">&", "<&", "<<<", "<<", "<<-"
  ShellWord target;         // the file, descriptor or here-string; for "<<" the delimiter
  std::size_t heredoc = 0;  // for "<<" and "<<-": index into ShellScript::heredocs
};

struct ShellHeredoc {
  std::string body;
  bool expands = false;  // an unquoted delimiter: the body holds expansions the shell performs
  bool done = false;     // its delimiter line was found
};

struct ShellCommand {
  std::vector<ShellWord> assignments;  // NAME=value words before the program
  std::vector<ShellWord> words;        // the program and its arguments
  std::vector<ShellRedirect> redirects;
  bool pipedIn = false;          // standard input is the previous command of a pipeline
  bool definesFunction = false;  // `name () ...` or `function name`: words[0] is the name
};

// Every simple command of a command line, those inside substitutions, subshells, groups,
// backquotes and here-document bodies included, in no particular order: the judge weighs each
// on its own, so nesting only matters for where a here-document body belongs.
struct ShellScript {
  std::vector<ShellCommand> commands;
  std::vector<ShellHeredoc> heredocs;
};

// What one judgement may spend: the deepest nesting of substitutions, quotes and nested
// scripts, and the bytes all readers together may scan. Shared by the nested readings of one
// command line so that `eval eval ...` or backquotes within backquotes stay linear.
struct ShellBudget {
  int depth = 0;
  int maxDepth = 48;
  std::size_t bytesLeft = 0;
};

// Reads a command line the way a POSIX shell splits it, running nothing. Fails with a parse error
// whose detail is a short reason ("unterminated here-document") when the text is unterminated or unbalanced, uses a
// form the reader does not follow, or passes the budget.
[[nodiscard]] util::Result<ShellScript> read_shell(std::string_view text, ShellBudget& budget);

// Appends the commands of `text` read as a nested script (the string of `eval` or `sh -c`, a
// git alias) to `script`, one level deeper.
[[nodiscard]] util::Result<void> read_nested_shell(std::string_view text, ShellBudget& budget, ShellScript& script);

}  // namespace tidewall::agent

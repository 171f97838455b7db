#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace tidewall::regex {

// A rule pattern compiled from its JavaScript-dialect text. Copies share one compiled code; may be
// used for any number of lines and from several threads.
class CompiledPattern {
 public:
  struct Code;
  explicit CompiledPattern(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
  const Code& code() const { return *code_; }

 private:
  std::shared_ptr<const Code> code_;
};

enum class Match { hit, miss, failed };

// Translates the pattern (see translate_pattern) under its flags ("i", "m", "s", "u" are read; "g",
// "y" and unknown letters are ignored) and compiles it: the check a rule passes when the
// configuration loads, whose value the rule keeps for matching. The machine code is made at the
// first search, so a pattern that is only checked never pays for it. The error (kind plain) is
// the engine's reason with its position in the translated pattern.
[[nodiscard]] util::Result<CompiledPattern> compile_pattern(std::string_view pattern,
                                                            const std::optional<std::string>& flags);

// Searches the whole line (no terminator) for a match anywhere. The time spent is bounded:
// - a line shorter than 4 KiB runs on the backtracking engine under a limit of 1,000,000 steps
//   per start position; past it a pattern without look-around, back-references, atomic groups or
//   possessive quantifiers is answered again by a linear-time matcher, any other gives `failed`;
// - a longer line is answered by a linear-time engine where it is sure to agree, and otherwise
//   under one budget of steps for the whole line (1,000,000 plus 16 per byte); past it, `failed`.
Match is_match(const CompiledPattern& pattern, std::string_view line);

// is_match for a line known to be valid UTF-8 (the caller checked the whole text once).
Match is_match_utf8(const CompiledPattern& pattern, std::string_view line);

// The first match that begins at or after byte `start` of a line known to be valid UTF-8 (`start`
// on a character boundary; look-behind still sees the text before it). `value` is the span of the
// first capture group when the pattern has one and it took part, else the whole match. For the
// few lines where a yes or no is not enough (where a match begins, what it matched); the search is
// bounded per start position like is_match's, and past the bound `match` is `failed`.
struct Found {
  Match match = Match::miss;
  size_t begin = 0;
  size_t end = 0;
  size_t valueBegin = 0;
  size_t valueEnd = 0;
};
Found find_match_utf8(const CompiledPattern& pattern, std::string_view line, size_t start);

// The pattern in RE2 syntax, flags inline and multi-line, matching at least every text that holds
// a line the pattern matches; empty when the pattern has no such form.
std::string_view filter_pattern(const CompiledPattern& pattern);

}  // namespace tidewall::regex

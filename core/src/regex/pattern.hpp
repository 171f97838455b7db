#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tidewall::regex {

// A rule pattern compiled from its JavaScript-dialect text. Immutable after compilation; may be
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
// "y" and unknown letters are ignored) and compiles it. The error is the engine's reason with its
// position in the translated pattern.
[[nodiscard]] std::expected<CompiledPattern, std::string> compile_pattern(std::string_view pattern,
                                                                          const std::optional<std::string>& flags);

// Searches the whole line (no terminator) for a match anywhere. Patterns with look-around,
// back-references, atomic groups or possessive quantifiers run on the backtracking engine under a
// limit of 1,000,000 steps and give `failed` past it; every other pattern is never cut short (a
// line that exhausts the limit is answered again by a linear-time automaton matcher).
Match is_match(const CompiledPattern& pattern, std::string_view line);

}  // namespace tidewall::regex

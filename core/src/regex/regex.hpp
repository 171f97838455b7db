#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace tidewall::regex {

// A plain PCRE2 expression (UTF + UCP, no dialect translation) for the program's own
// fixed patterns: the test-file pattern, globs, tool-output parsers. Immutable after
// compilation and safe to use from several threads (match data is per call).
class Regex {
 public:
  struct Options {
    bool multiline = false;
    bool caseless = false;
    // \d, \s and \w in their ASCII meaning (UCP off).
    bool ascii_classes = false;
    // Compiled to machine code (PCRE2's JIT), which pays for itself after a few dozen searches;
    // false: PCRE2's interpreter only. The two agree on valid UTF-8 subjects, not always on
    // others (see enumerate::GlobCache).
    bool jit = true;
  };

  // The error (kind plain) is PCRE2's description with its offset, "... at offset N".
  [[nodiscard]] static util::Result<Regex> compile(std::string_view pattern);
  [[nodiscard]] static util::Result<Regex> compile(std::string_view pattern, Options options);

  // Unanchored search; a run-time failure counts as no match.
  bool search(std::string_view subject) const;
  // The same, with a run-time failure (a match limit reached) given as no answer.
  std::optional<bool> try_search(std::string_view subject) const;

  // Number of non-overlapping matches, searched left to right; a run-time failure ends the count.
  size_t count_matches(std::string_view subject) const;

  // Capture groups of the first match (index 0 is the whole match); an unset group is empty.
  std::optional<std::vector<std::string_view>> captures(std::string_view subject) const;

 private:
  struct Code;
  explicit Regex(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
  std::shared_ptr<const Code> code_;
};

}  // namespace tidewall::regex

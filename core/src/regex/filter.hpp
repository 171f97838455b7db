#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "regex/pattern.hpp"

namespace tidewall::regex {

// One pass over a whole text for many patterns at once, as a filter: it tells which patterns
// cannot match any line of the text, so the line-by-line tests may skip them. It never decides a
// match. Immutable after construction and safe to use from several threads.
class PatternFilter {
 public:
  explicit PatternFilter(const std::vector<const CompiledPattern*>& patterns);
  ~PatternFilter();
  PatternFilter(PatternFilter&&) noexcept;
  PatternFilter& operator=(PatternFilter&&) noexcept;

  // One flag per pattern, in the order given: false only when no line of `text` can match it.
  std::vector<bool> candidates(std::string_view text) const;

 private:
  struct Set;
  std::unique_ptr<const Set> set_;
  std::vector<int> slot_;  // per pattern: its index in the set, or -1 when it is always a candidate
};

}  // namespace tidewall::regex

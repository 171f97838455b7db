#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/shared_text.hpp"

namespace tidewall::model {

// The length a finding's message is cut to. The regex stage counts UTF-16 code units, as the rule
// packs' messages were first measured; the AST stage and the checkers count characters.
inline constexpr size_t kMessageLimit = 90;

// One finding of any engine. Plain value, copied between stages.
struct Violation {
  std::string ruleId;
  std::string severity;  // "critical", "high", "medium", "low" as the rule or tool gives it
  std::string category;  // may be empty
  std::string file;      // repository-relative, "/" separators
  SharedText snippet;    // the source line as read, may be empty; shared by the findings of one line
  std::string message;   // at most kMessageLimit long
  std::string resolution;
  std::string engine;  // "regex", "ast" or "checker:{name}"
  uint32_t line = 1;   // 1-based

  bool operator==(const Violation&) const = default;
};

using Violations = std::vector<Violation>;

}  // namespace tidewall::model

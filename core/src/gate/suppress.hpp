#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "model/violation.hpp"
#include "util/error.hpp"

namespace tidewall::gate {

// A suppression a person asks for: one rule's finding on one line of one file, and why it is a
// false positive. The reason is kept in the entry for whoever reads the file later.
struct SuppressRequest {
  std::string file;  // relative to the repository root, "/" separators
  uint32_t line = 0;
  std::string rule;
  std::string reason;
};

// Runs the scanning stages on the one file and returns the finding of the rule on the line. The
// error names what was found on that line instead, or that nothing was.
[[nodiscard]] util::Result<model::Violation> find_finding(const config::ResolvedConfig& config,
                                                          const model::Environment& env,
                                                          const SuppressRequest& request);

// The entry's JSON as it is written: id, file, lineHash, reason, two-space indentation.
std::string suppression_entry_json(const model::Violation& finding, std::string_view reason);

// `existing` (absent: no file yet) with the entry added at the end of its `entries` array. The
// rest of the text, other entries included, stays byte for byte. Fails when the text is not a
// valid suppressions file, since a person's file is never rewritten from a guess.
[[nodiscard]] util::Result<std::string> add_suppression_text(const std::optional<std::string>& existing,
                                                             std::string_view entry_json);

}  // namespace tidewall::gate

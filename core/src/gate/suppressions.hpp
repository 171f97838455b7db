#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/resolved_config.hpp"
#include "model/scope.hpp"
#include "model/violation.hpp"

namespace tidewall::gate {

// One person's decision that a finding on one line is a false positive. `lineHash` is the SHA-1
// of the trimmed line, so the entry survives the line moving or being re-indented.
struct SuppressionEntry {
  std::string id;
  std::string file;
  std::string lineHash;

  bool operator==(const SuppressionEntry&) const = default;
};

// A malformed file gives no entries at all plus the reason, so a half-valid file never
// suppresses anything by accident.
struct SuppressionList {
  std::vector<SuppressionEntry> entries;
  std::optional<std::string> error;
};

// Reads suppressions.json. An empty path or a missing file is no entries and no error.
SuppressionList read_suppressions(const std::string& path);

// The value an entry's `lineHash` must equal for this snippet.
std::string suppression_line_hash(std::string_view snippet);

struct GateFilterResult {
  model::Violations kept;
  std::optional<std::string> warning;  // the malformed-file warning, without the "⚠ TIDEWALL: " prefix
};

// Keeps, in input order, the violations whose severity blocks in this scope ([gate] file for
// the file scope, [gate] staged otherwise) and that no suppression entry matches.
GateFilterResult apply_gate_filter(const model::Violations& violations, const config::ResolvedConfig& config,
                                   model::ScanScope scope);

}  // namespace tidewall::gate

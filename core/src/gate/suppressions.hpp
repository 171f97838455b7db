#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/resolved_config.hpp"
#include "model/scope.hpp"
#include "model/violation.hpp"
#include "util/error.hpp"

namespace tidewall::gate {

// One person's decision that a finding on one line is a false positive. `lineHash` is the SHA-1
// of the trimmed line, so the entry survives the line moving or being re-indented.
struct SuppressionEntry {
  std::string id;
  std::string file;
  std::string lineHash;

  bool operator==(const SuppressionEntry&) const = default;
};

// Reads suppressions.json. An empty path or a missing file is no entries. A malformed file is an
// error as a whole (its detail is the reason shown to people), so a half-valid file never
// suppresses anything by accident.
[[nodiscard]] util::Result<std::vector<SuppressionEntry>> read_suppressions(const std::string& path);

// The entries of a suppressions.json text, judged as read_suppressions judges the file.
[[nodiscard]] util::Result<std::vector<SuppressionEntry>> parse_suppressions(std::string_view text);

// The value an entry's `lineHash` must equal for this snippet.
std::string suppression_line_hash(std::string_view snippet);

struct GateFilterResult {
  model::Violations kept;
  std::optional<std::string> warning;  // the malformed-file warning, without the "⚠ TIDEWALL: " prefix
};

// Keeps, in input order, the violations whose severity blocks in this scope ([gate] file for
// the file scope, [gate] staged otherwise) and that no suppression entry matches. Takes the list,
// so the kept violations move rather than copy (a full scan's findings hold whole source lines).
GateFilterResult apply_gate_filter(model::Violations violations, const config::ResolvedConfig& config,
                                   model::ScanScope scope);

}  // namespace tidewall::gate

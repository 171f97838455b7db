#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audit/context.hpp"

namespace tidewall::audit {

struct AuditReport {
  std::string header;
  std::vector<std::string> summary;    // lines under the header: the history the report reads
  std::vector<AuditSection> sections;  // in report order
  std::vector<std::string> notices;    // in the order the measures added them
  nlohmann::ordered_json facts;        // the summary's figures, named
  // Each measure's key and its section's figures, in report order; null for a skipped measure.
  std::vector<std::pair<std::string, nlohmann::ordered_json>> measures;
  Detail detail = Detail::full;  // what the report was built for (a text-only one has partial figures)
};

// The version of the JSON document's named members; raised when a member changes meaning.
inline constexpr int kJsonSchemaVersion = 1;

// "TIDEWALL AUDIT — {project} — window {days}d", project being the last component of the root
// ("project" for the file system root).
std::string audit_header(std::string_view repo_root, uint32_t days);

// The summary lines and figures of a window's history.
void summarize_history(AuditReport& report, const History& history, const AuditWindow& window);

// The header and summary, then each section as "== {title} ==" and its lines, then the notices
// after "-- skipped --"; no final line feed. Control characters from names and messages are
// shown as escapes, never sent to the terminal.
std::string render_audit_text(const AuditReport& report);

// One compact JSON object: header, sections (title, lines), notices, then schemaVersion, summary
// and measures (each section's figures under its key).
std::string render_audit_json(const AuditReport& report);

}  // namespace tidewall::audit

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audit/context.hpp"

namespace tidewall::audit {

struct AuditReport {
  std::string header;
  std::vector<AuditSection> sections;  // in report order
  std::vector<std::string> notices;    // in the order the measures added them
};

// "TIDEWALL AUDIT — {project} — window {days}d", project being the last component of the root
// ("project" for the file system root).
std::string audit_header(std::string_view repo_root, uint32_t days);

// The header, then each section as "== {title} ==" and its lines, then the notices after
// "-- skipped --"; no final line feed.
std::string render_audit_text(const AuditReport& report);

// One compact JSON object: header, sections (title, lines), notices.
std::string render_audit_json(const AuditReport& report);

}  // namespace tidewall::audit

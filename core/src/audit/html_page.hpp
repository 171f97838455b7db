#pragma once

#include <string>
#include <string_view>

#include "audit/report.hpp"

namespace tidewall::audit {

// One self-contained page of the report: no script, no network, no outside font; inline SVG
// drawn here — a hotspot map (area: lines, colour: churn), the coupling pairs as a graph, the
// baseline's burn-down over its committed versions, knowledge concentration per area — and the
// report's tables beneath. Every text from the repository is escaped.
std::string render_audit_html(const AuditReport& report);

// Text made safe inside HTML elements and quoted attributes; control characters shown as "\x1b".
std::string html_text(std::string_view text);

}  // namespace tidewall::audit

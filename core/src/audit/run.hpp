#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "audit/history.hpp"
#include "audit/report.hpp"
#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "util/streams.hpp"

namespace tidewall::audit {

enum class Format { text, json };

// The repository-health report of the configuration's repository over the window. Never fails: a
// measure that throws turns the report into the header and the one notice "audit error:
// {message}". Only the gate's full scan writes (its warnings) to `err`; the audit writes no file
// except the checkers' cache directory.
AuditReport build_report(const config::ResolvedConfig& config, const model::Environment& env, const AuditWindow& window,
                         util::Sink& err, Detail detail = Detail::full);

// The report as text or JSON; a rendering that fails (a text the JSON writer refuses) gives the
// failed report's rendering instead, and so does JSON of a report built with Detail::text.
std::string render_report(const AuditReport& report, Format format);

// Why a report built for the text form is not shown as JSON or as the page: its figures are partial.
inline constexpr std::string_view kPartialFigures = "the report was built for the text form only";

// build_report rendered as text or JSON.
std::string run_audit(const config::ResolvedConfig& config, const model::Environment& env, const AuditWindow& window,
                      Format format, util::Sink& err);

// The report that replaces everything gathered when the audit fails part-way: the header and
// "audit error: {message}" ("unknown error" when the failure carries no text).
AuditReport failed_report(std::string header, std::string_view message);

}  // namespace tidewall::audit

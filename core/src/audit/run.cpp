#include "audit/run.hpp"

#include <fmt/format.h>

#include <exception>
#include <string_view>

#include "audit/context.hpp"
#include "audit/debt_measures.hpp"
#include "audit/history_measures.hpp"
#include "audit/hotspots.hpp"
#include "audit/module_shape.hpp"
#include "audit/report.hpp"
#include "util/text.hpp"

namespace tidewall::audit {
namespace {

using Measure = MeasureResult (*)(const AuditContext&);

// The report's order.
constexpr Measure kMeasures[] = {
    measure_hotspots, measure_module_shape, measure_co_change,          measure_knowledge,
    measure_ratchet,  measure_exemptions,   measure_gate_effectiveness,
};

std::string render(const AuditReport& report, Format format) {
  return format == Format::json ? render_audit_json(report) : render_audit_text(report);
}

}  // namespace

AuditReport failed_report(std::string header, std::string_view message) {
  AuditReport failed{.header = std::move(header), .sections = {}, .notices = {}};
  failed.notices.push_back("audit error: " + std::string(message.empty() ? "unknown error" : message));
  return failed;
}

std::string run_audit(const config::ResolvedConfig& config, const model::Environment& env, uint32_t days, Format format,
                      util::Sink& err) {
  std::string header = audit_header(config.repoRoot, days);
  // A fault anywhere drops the partial report: half a report would read as a healthy one.
  try {
    AuditContext context = build_context(config, env, days, err);
    AuditReport report{.header = header, .sections = {}, .notices = {}};
    // Roots that name no source file leave every measure of the code empty, which would read as
    // a clean bill of health.
    if (context.files.empty()) {
      report.notices.push_back(fmt::format("no source files under the roots ({})", util::join(config.roots, ", ")));
    }
    for (Measure measure : kMeasures) {
      MeasureResult result = measure(context);
      if (result.section) report.sections.push_back(std::move(*result.section));
      if (result.notice) report.notices.push_back(std::move(*result.notice));
    }
    return render(report, format);
  } catch (const std::exception& e) {
    return render(failed_report(std::move(header), e.what()), format);
  } catch (...) {
    return render(failed_report(std::move(header), ""), format);
  }
}

}  // namespace tidewall::audit

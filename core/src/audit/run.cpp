#include "audit/run.hpp"

#include <fmt/format.h>

#include <exception>
#include <string_view>

#include "audit/context.hpp"
#include "audit/debt_measures.hpp"
#include "audit/history_measures.hpp"
#include "audit/hotspots.hpp"
#include "audit/measures.hpp"
#include "audit/module_shape.hpp"
#include "audit/report.hpp"
#include "util/text.hpp"

namespace tidewall::audit {
namespace {

struct Measure {
  std::string_view key;  // the section's member in the JSON document's `measures`
  util::Result<MeasureResult> (*run)(const AuditContext&);
};

// The report's order.
constexpr Measure kMeasures[] = {
    {"hotspots", measure_hotspots},
    {"moduleShape", measure_module_shape},
    {"coupling", measure_co_change},
    {"knowledge", measure_knowledge},
    {"ratchet", measure_ratchet},
    {"exemptions", measure_exemptions},
    {"gateEffectiveness", measure_gate_effectiveness},
};

}  // namespace

AuditReport failed_report(std::string header, std::string_view message) {
  AuditReport failed{
      .header = std::move(header), .summary = {}, .sections = {}, .notices = {}, .facts = nullptr, .measures = {}};
  failed.notices.push_back("audit error: " + std::string(message.empty() ? "unknown error" : message));
  return failed;
}

AuditReport build_report(const config::ResolvedConfig& config, const model::Environment& env, const AuditWindow& window,
                         util::Sink& err, Detail detail) {
  std::string header = audit_header(config.repoRoot, window.days);
  // A failed measure drops the partial report: half a report would read as a healthy one. The
  // catch is a last resort for what no measure reports as a value (memory, a throwing library
  // call), which would otherwise end the audit in a crash instead of a report that says why.
  try {
    if (auto ready = text_measures_ready(); !ready) return failed_report(std::move(header), ready.error().text());
    AuditContext context = build_context(config, env, window, err, detail);
    AuditReport report{.header = header,
                       .summary = {},
                       .sections = {},
                       .notices = {},
                       .facts = nullptr,
                       .measures = {},
                       .detail = detail};
    summarize_history(report, context.history, window);
    // Roots that name no source file leave every measure of the code empty, which would read as
    // a clean bill of health.
    if (context.files.empty()) {
      report.notices.push_back(fmt::format("no source files under the roots ({})", util::join(config.roots, ", ")));
    }
    for (const Measure& measure : kMeasures) {
      util::Result<MeasureResult> result = measure.run(context);
      if (!result) return failed_report(std::move(header), result.error().text());
      nlohmann::ordered_json data = nullptr;
      if (result->section) {
        data = result->section->data;
        report.sections.push_back(std::move(*result->section));
      }
      report.measures.emplace_back(measure.key, std::move(data));
      if (result->notice) report.notices.push_back(std::move(*result->notice));
    }
    return report;
  } catch (const std::exception& e) {
    return failed_report(std::move(header), e.what());
  } catch (...) {
    return failed_report(std::move(header), "");
  }
}

std::string render_report(const AuditReport& report, Format format) {
  if (format == Format::json && report.detail != Detail::full) {
    return render_audit_json(failed_report(report.header, kPartialFigures));
  }
  // A last resort as above: the JSON library throws on what it cannot write (a name that is not
  // UTF-8), and the page then says so instead of the program crashing.
  try {
    return format == Format::json ? render_audit_json(report) : render_audit_text(report);
  } catch (const std::exception& e) {
    AuditReport failed = failed_report(report.header, e.what());
    return format == Format::json ? render_audit_json(failed) : render_audit_text(failed);
  }
}

std::string run_audit(const config::ResolvedConfig& config, const model::Environment& env, const AuditWindow& window,
                      Format format, util::Sink& err) {
  return render_report(build_report(config, env, window, err, format == Format::json ? Detail::full : Detail::text),
                       format);
}

}  // namespace tidewall::audit

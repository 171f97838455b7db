#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audit/history.hpp"
#include "audit/html_page.hpp"
#include "audit/run.hpp"
#include "cli/commands.hpp"
#include "util/fs.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::cli {

Outcome run_audit_command(const Args& args, util::Streams streams, const model::Environment& env) {
  auto loaded = require_config(args, streams, env);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  std::string days = args.value_after("--since-days").value_or(std::to_string(audit::kDefaultWindowDays));
  // A plain decimal number only: no leading blanks, no hexadecimal form.
  bool plain = !days.empty() && days.find_first_of(" \t\n\r\f\vxX") == std::string::npos;
  char* end = nullptr;
  double value = plain ? std::strtod(days.c_str(), &end) : 0.0;
  if (!plain || end != days.c_str() + days.size() || !std::isfinite(value) || value <= 0) {
    write_message(streams.err, "--since-days must be a positive number");
    return 2;
  }
  const config::ResolvedConfig& config = std::get<config::ResolvedConfig>(loaded);
  // Truncated toward zero; a window beyond the counter's range is the widest one it holds.
  constexpr double kMaxDays = 4294967295.0;
  audit::AuditWindow window;
  window.days = static_cast<uint32_t>(std::min(value, kMaxDays));
  window.now = util::now_millis() / 1000;
  if (auto until = args.value_after("--until")) {
    auto end = audit::resolve_window_end(config.repoRoot, *until, env);
    if (!end) {
      write_message(streams.err, end.error().detail);
      return 2;
    }
    window.end = std::move(*end);
  }
  audit::Format format = args.present("--json") ? audit::Format::json : audit::Format::text;
  std::optional<std::string> page = args.value_after("--html");
  // The text report alone needs fewer figures than JSON or the page (the burn-down's ends only).
  audit::Detail detail = format == audit::Format::json || page ? audit::Detail::full : audit::Detail::text;
  audit::AuditReport report = audit::build_report(config, env, window, streams.err, detail);
  if (page) {
    auto written = util::write_file_atomic(*page, audit::render_audit_html(report));
    if (!written) return written.error();
    write_message(streams.err, "audit page written → " + *page);
  }
  util::write_line(streams.out, audit::render_report(report, format));
  return 0;
}

}  // namespace tidewall::cli

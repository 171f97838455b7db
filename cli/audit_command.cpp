#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audit/run.hpp"
#include "cli/commands.hpp"

namespace tidewall::cli {

Outcome run_audit_command(const Args& args, util::Streams streams, const model::Environment& env) {
  auto loaded = require_config(args, streams, env);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  std::string days = args.value_after("--since-days").value_or("90");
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
  auto window = static_cast<uint32_t>(std::min(value, kMaxDays));
  audit::Format format = args.present("--json") ? audit::Format::json : audit::Format::text;
  util::write_line(streams.out, audit::run_audit(config, env, window, format, streams.err));
  return 0;
}

}  // namespace tidewall::cli

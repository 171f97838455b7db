#include <cmath>
#include <cstdlib>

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
  // Not part of this build yet: says so plainly instead of pretending to run.
  return util::CoreError::plain("audit is not available in this build of tidewall");
}

}  // namespace tidewall::cli

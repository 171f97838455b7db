// Commands whose operations are not part of this build yet. Each checks its own usage errors,
// then says plainly that the operation is unavailable instead of pretending to run it.
#include <cmath>
#include <cstdlib>

#include "cli/commands.hpp"
#include "util/text.hpp"

namespace tidewall::cli {
namespace {

constexpr std::string_view kKnownAgents[] = {"claude", "codex", "grok", "gemini"};

std::string unavailable(std::string_view command) {
  return "tidewall: " + std::string(command) + " is not available in this build of tidewall";
}

}  // namespace

Outcome run_init_command(const Args&, util::Streams, const std::string&) { return unavailable("init"); }

Outcome run_agent_hooks_command(const Args& args, util::Streams streams, const std::string&) {
  if (std::optional<std::string> value = args.value_after("--agent")) {
    std::vector<std::string> unknown;
    std::string_view rest = *value;
    for (;;) {
      size_t comma = rest.find(',');
      std::string_view piece = util::trim(rest.substr(0, comma));
      bool known = false;
      for (std::string_view agent : kKnownAgents) known = known || piece == agent;
      if (!piece.empty() && !known) unknown.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (!unknown.empty()) {
      util::write_line(streams.err, "tidewall: unknown agent(s): " + util::join(unknown, ", ") +
                                        " — valid: claude, codex, grok, gemini");
      return 2;
    }
  }
  return unavailable("agent-hooks");
}

Outcome run_audit_command(const Args& args, util::Streams streams) {
  auto loaded = require_config(args, streams);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  std::string days = args.value_after("--since-days").value_or("90");
  // A plain decimal number only: no leading blanks, no hexadecimal form.
  bool plain = !days.empty() && days.find_first_of(" \t\n\r\f\vxX") == std::string::npos;
  char* end = nullptr;
  double value = plain ? std::strtod(days.c_str(), &end) : 0.0;
  if (!plain || end != days.c_str() + days.size() || !std::isfinite(value) || value <= 0) {
    util::write_line(streams.err, "tidewall: --since-days must be a positive number");
    return 2;
  }
  return unavailable("audit");
}

}  // namespace tidewall::cli

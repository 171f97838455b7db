#include "cli/commands.hpp"
#include "util/text.hpp"

namespace tidewall::cli {
namespace {

constexpr std::string_view kKnownAgents[] = {"claude", "codex", "grok", "gemini"};

}  // namespace

Outcome run_agent_hooks_command(const Args& args, util::Streams streams, const model::Environment&) {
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
      write_message(streams.err,
                    "unknown agent(s): " + util::join(unknown, ", ") + " — valid: claude, codex, grok, gemini");
      return 2;
    }
  }
  // Not part of this build yet: says so plainly instead of pretending to run.
  return util::CoreError::plain("agent-hooks is not available in this build of tidewall");
}

}  // namespace tidewall::cli

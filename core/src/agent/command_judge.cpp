#include "agent/command_judge.hpp"

namespace tidewall::agent {

CommandVerdict judge_command(std::string_view command, const JudgeContext& context) {
  (void)context;
  if (command.find("--no-verify") != std::string_view::npos) {
    return CommandVerdict{false, "run `git commit` plainly, without --no-verify"};
  }
  return CommandVerdict{};
}

}  // namespace tidewall::agent

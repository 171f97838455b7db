// Shell command lines as a coding agent might send them, and as an attacker would: the judge
// must answer every one without crashing or hanging, give a one-line reason with each refusal,
// and never let a `git commit --no-verify` on a line of its own through, whatever comes before.
#include <cstddef>
#include <cstdint>
#include <string>

#include "agent/command_judge.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  const std::string_view command = fuzz::as_text(data, size);
  agent::JudgeContext context;
  context.hooksPath = ".husky/_";
  context.aliases = {{"ci", "commit -n"}, {"st", "status"}, {"sh", "!sh -c"}};

  const agent::CommandVerdict verdict = agent::judge_command(command, context);
  fuzz::require(verdict.allowed == verdict.reason.empty(), "a refusal has a reason, an allowed command none");
  fuzz::require(verdict.reason.find('\n') == std::string::npos, "the reason is one line");
  const agent::CommandVerdict again = agent::judge_command(command, context);
  fuzz::require(again.allowed == verdict.allowed && again.reason == verdict.reason, "the same answer twice");

  // A here-document whose delimiter is that very line would make it text, hence the escape.
  const std::string appended = std::string(command) + "\n\ngit commit --no-verify -m x\n";
  fuzz::require(!agent::judge_command(appended, context).allowed || command.find("no-verify") != std::string_view::npos,
                "a bypass on a line of its own is refused");
  return 0;
}

#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tidewall::agent {

// What the agent commit hook knows about the repository a shell command runs in.
struct JudgeContext {
  // The hooks folder git uses there, as `git config core.hooksPath` gives it (relative to the
  // work tree), or empty for the default `.git/hooks`. Pointing git at this folder is no bypass.
  std::string hooksPath;
  // The repository's git aliases (`git config --get-regexp '^alias\.'`): name -> what it stands
  // for, so that `git ci -n` is judged as the command the alias runs.
  std::map<std::string, std::string> aliases;
  // The configured suppressions file (the configuration's `suppressions` path, or
  // `.tidewall/suppressions.json`); the judge matches it by its file name.
  std::string suppressionsPath;
};

// Whether a coding agent may run a shell command in a gated repository: refused when it could
// commit without the pre-commit gate or switch the gate off, and whenever it cannot be shown
// not to (a form that the judge cannot resolve next to anything that could commit or touch the
// hooks). `reason` is one line the agent can act on; empty when allowed.
struct CommandVerdict {
  bool allowed = true;
  std::string reason;
};

CommandVerdict judge_command(std::string_view command, const JudgeContext& context);

}  // namespace tidewall::agent

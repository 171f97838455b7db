#pragma once

#include "agent/judge_run.hpp"
#include "agent/shell_words.hpp"

namespace tidewall::agent {

// Judges one simple command: its assignments, redirections and program. `script` holds the
// here-document bodies its redirections refer to.
void judge_simple_command(JudgeRun& run, const ShellCommand& cmd, const ShellScript& script);

}  // namespace tidewall::agent

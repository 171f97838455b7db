#pragma once

#include <string>
#include <string_view>

#include "agent/command_judge.hpp"

namespace tidewall::agent {

// What a program does with its arguments, as far as the judge cares.
enum class ProgramKind {
  data,  // reads its arguments as data and runs nothing: echo, grep, ls, cd, test
  git,
  shell,        // runs a script: sh, bash, zsh
  interpreter,  // runs code: python3, node, perl, awk
  wrapper,      // runs another command given in its arguments: timeout, env, xargs, sudo, find
  eval,         // eval, and trap whose first argument is a command
  source,       // source and `.`, which run a file in this shell
  declare,      // export, unset, declare, local, readonly, typeset
  shellState,   // alias, hash, enable: change what a later word runs
  other,        // anything else: npm, make, rm, cp, tee
};

ProgramKind program_kind(std::string_view name);

// The last path component: "/usr/bin/git" -> "git".
std::string_view base_name(std::string_view path);

// Whether a text mentions anything through which a command could commit or reach the gate:
// commit, update-ref, core.hooksPath, husky, tidewall, the hook folders, the configuration or
// the suppressions file. Case-insensitive.
bool mentions_gate(std::string_view text, const JudgeContext& context);

// Whether a path names the gate's own files: a pre-commit hook or hook folder, the `.tidewall`
// folder with its configuration and suppressions, git's configuration files.
bool names_gate_file(std::string_view path, const JudgeContext& context);

// Environment variables that switch the gate or its hook off, or choose which git
// configuration, hooks or programs a commit uses. `alwaysGuarded`: refused wherever they are
// set (TIDEWALL_*, HUSKY*, GIT_CONFIG*); the others only near a commit.
enum class Guard { none, nearCommit, always };
Guard guard_of_variable(std::string_view name);

// Whether inline interpreter code could start a program, load code it builds at run time, or
// reach git or the gate's files. Deliberately broad: such code is refused, not read.
bool inline_code_is_risky(std::string_view code);

// Lower-case ASCII copy.
std::string lower_ascii(std::string_view text);

}  // namespace tidewall::agent

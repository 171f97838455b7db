#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tidewall::model {

// What a run takes from its process environment. The command line reads the variables once and
// hands this record down; nothing below it reads the environment, so a test builds its own.
struct Environment {
  // HOME, or "/" when it is unset or not valid UTF-8.
  std::string home = "/";
  // The directory of the support files (hook scripts, skills, built-in AST rules and fixtures).
  std::filesystem::path engineRoot = ".";
  // The search path for outside programs (PATH); absent: the process's own.
  std::optional<std::string> searchPath;
  // TIDEWALL_MODEL: the coding model credited with a blocked commit, when set and not empty.
  std::optional<std::string> model;
  // SEAMPROBE_BIN: the scanner a project points at, when set and not empty.
  std::optional<std::string> seamprobeBin;
  // The folder for scratch files: TMPDIR (else TMP, TEMP, TEMPDIR) when set, else /tmp.
  std::filesystem::path tempDir = "/tmp";
  // The variables (NAME=value) the programs a run starts are given, PATH replaced by `searchPath`;
  // absent: this process's own (child_environment).
  std::optional<std::vector<std::string>> variables = std::nullopt;
  // NO_COLOR set to a non-empty value: no colour sequences in any output.
  bool noColor = false;
  // Standard error is a terminal and TERM is not "dumb": a live status line may be drawn there.
  bool liveStatus = false;
};

// The environment an outside program (a tool, git) is started with: the run's variables (this
// process's own when the Environment carries none, as one a test builds), with PATH set to the
// run's search path, so that a tool's own launcher (a `#!/usr/bin/env node` script) looks where
// the run looked.
std::vector<std::string> child_environment(const Environment& env);

// The bytes the environment takes in a new program's argument space: each entry, its terminator
// and its pointer.
size_t environment_bytes(const std::vector<std::string>& variables);

}  // namespace tidewall::model

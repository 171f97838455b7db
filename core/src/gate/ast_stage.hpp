#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "model/violation.hpp"

namespace tidewall::gate {

struct AstOptions {
  // False in the gate: only ".ts" and ".tsx" paths reach ast-grep. True in the self-test,
  // which hands over whole fixture directories.
  bool allFiles = false;
};

struct AstStageResult {
  model::Violations violations;
  std::vector<std::string> warnings;
  // False when ast-grep could not run at all (not found, temporary files not writable, spawn
  // failure); true when it ran or there was nothing for it to do.
  bool ran = true;
};

// Runs ast-grep over `files` (absent: the configured roots) with every existing AST rule
// directory of the configuration, and returns its findings as "ast" violations, already
// filtered by `astDisable` and the UX sub-module mapping. Never fails: every problem of the
// outside tool becomes a warning.
AstStageResult run_ast_rules(const config::ResolvedConfig& config, const model::Environment& env,
                             const std::optional<std::vector<std::string>>& files, AstOptions options);

}  // namespace tidewall::gate

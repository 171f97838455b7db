#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// What ast-grep looks at.
struct AstTargets {
  // Paths it reads itself, relative to the repository root; absent: the configured roots.
  std::optional<std::vector<std::string>> onDisk;
  // Files it is handed as text (path, text): the staged content of a commit, or a file whose bytes
  // had to be decoded. They are written to a scratch tree first, and their findings carry these
  // paths; anything ast-grep reads of the same paths on disk is dropped.
  std::vector<std::pair<std::string, std::string>> inMemory;
};

class AstRun;

// Starts ast-grep over the targets with every existing AST rule directory of the configuration and
// returns without waiting for it, so the caller can do other work while it runs.
AstRun start_ast_rules(const config::ResolvedConfig& config, const model::Environment& env, const AstTargets& targets,
                       AstOptions options);

// Waits for a started stage and returns what run_ast_rules would have.
AstStageResult finish_ast_rules(AstRun run);

// ast-grep started and not yet waited for. One dropped unfinished stops its processes and removes
// its scratch files. The configuration it was started with must outlive it.
class AstRun {
 public:
  AstRun(AstRun&&) noexcept;
  AstRun& operator=(AstRun&&) = delete;
  AstRun(const AstRun&) = delete;
  ~AstRun();

 private:
  struct State;
  friend AstRun start_ast_rules(const config::ResolvedConfig&, const model::Environment&, const AstTargets&,
                                AstOptions);
  friend AstStageResult finish_ast_rules(AstRun run);
  explicit AstRun(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Runs ast-grep over the targets with every existing AST rule directory of the configuration, and
// returns its findings as "ast" violations, already filtered by `astDisable` and the UX sub-module
// mapping. Never fails: every problem of the outside tool becomes a warning.
AstStageResult run_ast_rules(const config::ResolvedConfig& config, const model::Environment& env,
                             const AstTargets& targets, AstOptions options);

}  // namespace tidewall::gate

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/resolved_config.hpp"
#include "enumerate/file_list.hpp"
#include "gate/ast_stage.hpp"
#include "gate/report.hpp"
#include "gate/source_text.hpp"
#include "git/git.hpp"
#include "model/environment.hpp"
#include "model/scope.hpp"
#include "model/violation.hpp"
#include "ratchet/baseline.hpp"
#include "util/streams.hpp"

namespace tidewall::gate {

// The scanning stages' output: regex findings, then AST findings, then checker findings.
struct PipelineResult {
  model::Violations violations;
  std::vector<std::string> warnings;
  // The staged scope's renames (see git::staged_renames), read with the staged list by the same
  // git process; absent in other scopes or when git failed.
  std::optional<std::vector<git::Rename>> stagedRenames;
  // The baseline, read (ratchet::load_baseline) while git listed the staged change, for a
  // commit-tier run of the staged scope; absent otherwise.
  std::optional<ratchet::LoadedBaseline> baseline;
};

// The files of the file or staged scope, read, with ast-grep started on them.
struct ScopeStart {
  enumerate::SourceList listed;
  SourceTexts sources;        // pointing into `listed`
  std::optional<AstRun> ast;  // absent when nothing was listed
};

// The edit hook's first steps, taken before the rule packs are resolved: the file is listed and
// read, and ast-grep starts on it. Uses only the configuration's paths (config::read_config); the
// pipeline must then run with the same configuration object, completed in place.
ScopeStart start_file_scope(const config::ResolvedConfig& config, const model::Environment& env,
                            const std::optional<std::string>& file);

// Work a command began before its configuration was complete.
struct EarlyStart {
  // start_staged_change_early's git run; used when its root is the configuration's.
  std::optional<git::PendingStagedChange> stagedChange;
  // start_file_scope's work; used in the file scope.
  std::optional<ScopeStart> fileScope;
  // The change a scan judges in the staged scope instead of the staged change (what changed since
  // a base commit, see git::change_since). Such a run writes no state: no checker-health.json.
  std::optional<util::Result<git::StagedChange>> listedChange = std::nullopt;
};

// Lists the files of the scope and runs the regex, AST and (at tier commit) checker stages. With a
// `terminal`, a live line there names the checkers while they run.
// `early`: what the caller began before its configuration was complete.
PipelineResult run_pipeline(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                            model::Tier tier, const std::optional<std::string>& file, util::Sink* terminal = nullptr,
                            EarlyStart early = {});

// One gate run: pipeline, gate filter, baseline at tier commit; what it decided, for
// print_outcome (gate/report.hpp), which prints nothing else. Without a tier the staged scope runs
// at commit and the file scope fast. With a `terminal`, a live line there names the checkers while
// they run.
GateOutcome run_gate(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                     std::optional<model::Tier> tier, const std::optional<std::string>& file,
                     util::Sink* terminal = nullptr, EarlyStart early = {});

// The commit hook starts git on the staged change before it reads its configuration, so that git
// works while the configuration and the rules load. Only when the repository root follows from the
// configuration's folder without starting git (git/discover.hpp); nothing otherwise.
std::optional<git::PendingStagedChange> start_staged_change_early(std::string_view config_path,
                                                                  const model::Environment& env);

// The current blocking, unsuppressed violations of the whole repository (no baseline, no report),
// and the run's warnings in the order they arose, for the caller to print (print_warnings).
struct FullScan {
  model::Violations violations;
  std::vector<std::string> warnings;
};
FullScan collect_violations(const config::ResolvedConfig& config, const model::Environment& env);

}  // namespace tidewall::gate

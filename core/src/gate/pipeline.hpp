#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/resolved_config.hpp"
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
  // The staged scope's renames (see git::staged_rename_status), read with the staged list by the
  // same git process; absent in other scopes or when git failed.
  std::optional<std::string> stagedRenameStatus;
  // The baseline, read (ratchet::load_baseline) while git listed the staged change, for a
  // commit-tier run of the staged scope; absent otherwise.
  std::optional<util::Result<std::optional<ratchet::BaselineEntries>>> baseline;
};

struct GateResult {
  model::Violations violations;  // what blocks, in pipeline order
  uint32_t blocked = 0;          // 1 when the report was printed
};

// Lists the files of the scope and runs the regex, AST and (at tier commit) checker stages. With a
// `terminal`, a live line there names the checkers while they run.
// `early`: the staged change's git process when the caller started it before reading the
// configuration (start_staged_change_early); used when its root is the configuration's.
PipelineResult run_pipeline(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                            model::Tier tier, const std::optional<std::string>& file, util::Sink* terminal = nullptr,
                            std::optional<git::PendingStagedChange> early = std::nullopt);

// One gate run: pipeline, warnings, gate filter, baseline at tier commit, then the clean line or
// the report on `err`. Without a tier the staged scope runs at commit and the file scope fast.
GateResult run_gate(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                    std::optional<model::Tier> tier, const std::optional<std::string>& file, util::Sink& err,
                    std::optional<git::PendingStagedChange> early = std::nullopt);

// The commit hook starts git on the staged change before it reads its configuration, so that git
// works while the configuration and the rules load. Only when the repository root follows from the
// configuration's folder without starting git (git/discover.hpp); nothing otherwise.
std::optional<git::PendingStagedChange> start_staged_change_early(std::string_view config_path);

// The current blocking, unsuppressed violations of the whole repository (no baseline, no report).
model::Violations collect_violations(const config::ResolvedConfig& config, const model::Environment& env,
                                     util::Sink& err);

}  // namespace tidewall::gate

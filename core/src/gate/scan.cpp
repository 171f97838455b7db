/*
 * Judges a whole repository, or what changed since a ref, the way a commit would, and records
 * every finding with its fingerprint and whether the baseline absorbed it. run_scan optionally
 * finds the merge base and lists the change, then runs the pipeline at tier commit, the gate
 * filter and optionally the baseline. mark_findings pairs the filtered list with what survived the
 * baseline. Warnings are printed as they arise and kept in the result in the same order.
 */
#include "gate/scan.hpp"

#include <utility>

#include "enumerate/file_list.hpp"
#include "gate/pipeline.hpp"
#include "gate/report.hpp"
#include "gate/suppressions.hpp"
#include "git/git.hpp"
#include "ratchet/baseline.hpp"
#include "ratchet/fingerprint.hpp"

namespace tidewall::gate {
namespace {

// Printing and recording together keeps the result's warnings identical to, and in the order of,
// what reached `err`.
void warn(ScanResult& result, util::Sink& err, std::string text) {
  print_warning(err, text);
  result.warnings.push_back(std::move(text));
}

// The change since the merge base, without deletions: a deleted file has nothing left to judge.
util::Result<git::StagedChange> listed_change(const config::ResolvedConfig& config, const model::Environment& env,
                                              const std::string& base) {
  auto change = git::change_since(config.repoRoot, base, env);
  if (!change) return change;
  // Drops entries whose status is 'D'.
  std::erase_if(change->entries, [](const git::StagedEntry& entry) { return entry.status == 'D'; });
  return change;
}

// Marks the findings the baseline took: `remaining` keeps the order of `kept` and drops some.
std::vector<ScanFinding> mark_findings(model::Violations kept, const model::Violations& remaining) {
  std::vector<ScanFinding> findings;
  findings.reserve(kept.size());
  size_t next = 0;
  for (model::Violation& v : kept) {
    bool stays = next < remaining.size() && remaining[next] == v;
    if (stays) ++next;
    // The fingerprint is taken before `v` is moved into the finding.
    std::string fingerprint = ratchet::line_hash(v);
    findings.push_back(ScanFinding{std::move(v), std::move(fingerprint), !stays});
  }
  return findings;
}

}  // namespace

util::Result<ScanResult> run_scan(const config::ResolvedConfig& config, const model::Environment& env,
                                  const ScanRequest& request, util::Sink& err) {
  ScanResult result;
  result.baselineApplied = request.useBaseline;
  // Without changedSince, the scan covers the full scope.
  model::ScanScope scope = model::ScanScope::full;
  EarlyStart early;
  if (request.changedSince) {
    auto base = git::merge_base(config.repoRoot, *request.changedSince, env);
    if (!base) return std::unexpected(base.error());
    result.scopeKind = "changed-since";
    result.ref = *request.changedSince;
    result.mergeBase = *base;
    // A change git cannot list must not pass as an empty one.
    util::Result<git::StagedChange> change = listed_change(config, env, *base);
    if (!change) return std::unexpected(change.error());
    for (const enumerate::SourceFile& file : enumerate::staged_sources(config, change->entries).files) {
      result.files.push_back(file.path);
    }
    // The pipeline judges this listed change in place of the staged change.
    early.listedChange.emplace(std::move(change));
    scope = model::ScanScope::staged;
  }

  // Always runs at tier commit; the live checker line goes to `err` only when env.liveStatus is
  // set.
  PipelineResult pipeline = run_pipeline(config, env, scope, model::Tier::commit, std::nullopt,
                                         env.liveStatus ? &err : nullptr, std::move(early));
  for (std::string& warning : pipeline.warnings) warn(result, err, std::move(warning));
  GateFilterResult filtered = apply_gate_filter(std::move(pipeline.violations), config, scope);
  if (filtered.warning) warn(result, err, *filtered.warning);

  // A copy, because filtered.kept is still needed by mark_findings.
  model::Violations remaining = filtered.kept;
  if (request.useBaseline) {
    // Renames are empty outside the staged scope or when git failed to read them.
    std::vector<git::Rename> renames = pipeline.stagedRenames.value_or(std::vector<git::Rename>());
    ratchet::BaselineOutcome baseline = ratchet::apply_baseline(std::move(remaining), config, env, scope, &renames);
    for (std::string& warning : baseline.warnings) warn(result, err, std::move(warning));
    remaining = std::move(baseline.remaining);
    result.absorbed = baseline.absorbed;
  }
  result.findings = mark_findings(std::move(filtered.kept), remaining);
  // With the baseline off, `remaining` equals `kept`, so no finding is marked baselined.
  result.blocking = std::move(remaining);
  return result;
}

}  // namespace tidewall::gate

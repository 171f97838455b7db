#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "model/violation.hpp"
#include "util/error.hpp"
#include "util/streams.hpp"

namespace tidewall::gate {

struct ScanRequest {
  // A ref: judge only the files changed between its merge base with HEAD and the index (HEAD
  // plus what is staged). Absent: every file of the roots, as the working tree holds them.
  std::optional<std::string> changedSince;
  bool useBaseline = true;
};

// A finding that blocks in the staged scope and is not suppressed.
struct ScanFinding {
  model::Violation violation;
  std::string fingerprint;  // ratchet::line_hash
  bool baselined = false;   // the baseline absorbed it: it would not block a commit
};

struct ScanResult {
  // What was judged: "full", or "changed-since" with the ref, the merge base and the listed paths.
  std::string scopeKind = "full";
  std::optional<std::string> ref;
  std::optional<std::string> mergeBase;
  std::vector<std::string> files;
  bool baselineApplied = true;
  std::vector<ScanFinding> findings;  // pipeline order
  model::Violations blocking;         // the findings that would block a commit, pipeline order
  size_t absorbed = 0;
  std::vector<std::string> warnings;  // as printed, without the "⚠ TIDEWALL: " prefix
};

// The gate's stages over the scan's scope, judged as a commit would judge them: the `[gate]
// staged` severities, the suppressions and (unless turned off) the baseline. Warnings are written
// to `err` as the gate writes them. Records no incident and writes no state file. The error is a
// ref whose merge base with HEAD git cannot find, or a change git cannot list.
[[nodiscard]] util::Result<ScanResult> run_scan(const config::ResolvedConfig& config, const model::Environment& env,
                                                const ScanRequest& request, util::Sink& err);

}  // namespace tidewall::gate

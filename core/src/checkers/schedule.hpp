#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checkers/checker.hpp"
#include "config/resolved_config.hpp"
#include "model/violation.hpp"
#include "util/streams.hpp"

namespace tidewall::checkers {

struct CheckerStageResult {
  model::Violations violations;
  std::vector<std::string> warnings;
};

// Detects the configured checkers of the registry on the calling thread, runs the available
// ones on up to `checkerConcurrency` workers and gathers violations and warnings in registry
// order. In the staged scope it also updates checker-health.json (its warnings come last).
// Crashing checkers are caught and reported; nothing a checker does fails the stage. With a
// `terminal`, a live line there names the running checkers until the stage ends.
CheckerStageResult run_checkers(const config::ResolvedConfig& config, const model::Environment& env,
                                const CheckScope& scope, std::span<const CheckerEntry> registry,
                                util::Sink* terminal = nullptr);

struct CheckerTime {
  std::string name;
  double seconds = 0;
};

// The warning for a checker stage slower than its ~30 s budget, or nothing. It names up to three
// of the slowest checkers with their times, slowest first (equal times in the given order).
std::optional<std::string> budget_warning(double seconds, std::vector<CheckerTime> times = {});

}  // namespace tidewall::checkers

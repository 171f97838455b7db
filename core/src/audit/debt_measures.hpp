#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audit/baseline_history.hpp"
#include "audit/context.hpp"

namespace tidewall::audit {

struct BurnDown {
  double rate = 0;                // entries paid down per day (negative when the baseline grew)
  std::optional<double> etaDays;  // days until none is left, at that rate, when it is paid down
};

// The rate between the oldest and newest committed versions of the baseline (at least two).
BurnDown burn_down(const std::vector<BaselineSnapshot>& history);

// "burn-down: {rate} entries/day  ETA {eta}" from the oldest and newest committed versions of
// the baseline (at least two).
std::string burn_down_line(const std::vector<BaselineSnapshot>& history);

// The ratchet lines: baseline size, current violations, the change between them and, with two
// or more committed versions, the burn-down.
std::vector<std::string> ratchet_lines(size_t baseline_entries, size_t current,
                                       const std::vector<BaselineSnapshot>& history);

// The checkers of a checker-health.json text that failed at least twice in a row, with their
// counts, in name order. The text is read as the gate reads the file: one it would refuse as
// malformed (and restart from empty) gives none.
std::vector<std::pair<std::string, uint64_t>> checker_failures(const std::string& health_text);

// "CHECKER OFF" lines for checker_failures, in name order.
std::vector<std::string> checker_off_lines(const std::string& health_text);

util::Result<MeasureResult> measure_ratchet(const AuditContext& context);
util::Result<MeasureResult> measure_exemptions(const AuditContext& context);
util::Result<MeasureResult> measure_gate_effectiveness(const AuditContext& context);

}  // namespace tidewall::audit

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/scope.hpp"
#include "model/violation.hpp"
#include "util/streams.hpp"

namespace tidewall::gate {

// "⚠ TIDEWALL: {text}" and a line feed, in one write.
void print_warning(util::Sink& err, std::string_view text);
// print_warning for each, in order.
void print_warnings(util::Sink& err, const std::vector<std::string>& texts);

// The line shown when the baseline swallowed every finding; callers only call it with absorbed >= 1.
void print_clean(util::Sink& err, size_t absorbed);

enum class Colour { on, off };

// The boxed report of the violations that block, built whole and written in one call. Colours
// are written whether or not standard error is a terminal (hooks capture it, and agents read the
// sequences as plain text), unless the user asked for none (NO_COLOR).
void print_report(util::Sink& err, const model::Violations& violations, model::ScanScope scope, size_t absorbed,
                  Colour colour = Colour::on);

// What one gate run decided, for the printer.
struct GateOutcome {
  model::ScanScope scope = model::ScanScope::file;
  std::vector<std::string> warnings;  // in the order they arose, without the "⚠ TIDEWALL: " prefix
  model::Violations blocking;         // in pipeline order; empty when nothing blocks
  size_t absorbed = 0;                // findings the baseline let through
};

// Every warning, then the report when something blocks, or else the clean line when the baseline
// absorbed a finding.
void print_outcome(util::Sink& err, const GateOutcome& outcome, Colour colour);

}  // namespace tidewall::gate

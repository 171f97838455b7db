#pragma once

#include <span>

#include "checkers/checker.hpp"

namespace tidewall::checkers {

// The seven checkers in the order they are detected, run and reported:
// tsc, knip, jscpd, depcruise, seamprobe, type-coverage, diff-shape.
std::span<const CheckerEntry> default_registry();

}  // namespace tidewall::checkers

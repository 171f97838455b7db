#pragma once

#include "checkers/checker.hpp"

// Reports a staged commit that touches more areas ("{root}/{first directory}") of the source
// tree than allowed, to push towards small, focused commits. Runs no outside program.
namespace tidewall::checkers::diff_shape {

DetectResult detect(const CheckerInput& input);
RunResult run(const CheckerInput& input, const CheckScope& scope);

}  // namespace tidewall::checkers::diff_shape

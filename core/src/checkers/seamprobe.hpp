#pragma once

#include <nlohmann/json_fwd.hpp>

#include "checkers/checker.hpp"
#include "config/resolved_config.hpp"

namespace tidewall::checkers::seamprobe {

DetectResult detect(const CheckerInput& input);
RunResult run(const CheckerInput& input, const CheckScope& scope);

// Turns the scanner's JSON answer into boundary violations and passes its own error texts
// through; an answer that is not an object gives an empty result.
RunResult read_seamprobe_output(const nlohmann::json& output);

}  // namespace tidewall::checkers::seamprobe

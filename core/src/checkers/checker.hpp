#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/resolved_config.hpp"
#include "model/scope.hpp"
#include "model/violation.hpp"

namespace tidewall::checkers {

// A checker's settings: the value of its entry in the configuration's `checkers` table.
using Settings = nlohmann::json;

struct DetectResult {
  bool available = false;
  std::optional<std::string> reason;  // shown as "unavailable" when absent
};

struct RunResult {
  model::Violations violations;
  std::vector<std::string> errors;
};

// What a checker run looks at: the scope's name and its file list (absent in the full scope).
struct CheckScope {
  model::ScanScope scope = model::ScanScope::staged;
  std::optional<std::vector<std::string>> files;
};

using DetectFn = DetectResult (*)(const config::ResolvedConfig&, const Settings&);
using RunFn = RunResult (*)(const config::ResolvedConfig&, const Settings&, const CheckScope&);

// One row of the checker registry. Both functions may be called from several threads at once.
struct CheckerEntry {
  std::string_view name;
  DetectFn detect;
  RunFn run;
};

}  // namespace tidewall::checkers

#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/checker.hpp"
#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "model/violation.hpp"
#include "util/error.hpp"

namespace tidewall::checkers::depcruise {

// One broken rule as dependency-cruiser reports it, before any severity mapping.
struct DepcruiseViolation {
  std::string rule;      // "unknown" when the output names none
  std::string severity;  // as the tool gives it; "error" when absent
  std::string from;
  std::string to;

  bool operator==(const DepcruiseViolation&) const = default;
};

// One cruised module with the resolved paths of its dependencies, in output order.
struct DepcruiseModule {
  std::string source;
  std::vector<std::string> dependencies;

  bool operator==(const DepcruiseModule&) const = default;
};

DetectResult detect(const CheckerInput& input);
RunResult run(const CheckerInput& input, const CheckScope& scope);

// The first existing of: setting `rules` (under the configuration directory), depcruise.cjs in
// the configuration directory, .dependency-cruiser.{js,cjs,json} in the repository root.
std::optional<std::filesystem::path> find_depcruise_rules(const config::ResolvedConfig& config,
                                                          const config::DepcruiseSettings& settings);

// The whole JSON output of one cruise over the source roots. The error is of kind plain when the
// binary or the rules file is missing ("no local depcruise binary", "no depcruise rules file"),
// of kind tool when the run failed.
util::Result<nlohmann::json> run_depcruise(const config::ResolvedConfig& config,
                                           const config::CheckerSettings& settings, const model::Environment& env);

// summary.violations in output order; anything without that shape gives an empty list.
std::vector<DepcruiseViolation> read_depcruise_violations(const nlohmann::json& output);

// The gate's violations: error rules become critical, warn rules high, every other severity
// and a violation without an importing module are left out.
model::Violations violations_from_output(const nlohmann::json& output);

// The module graph: elements of `modules` with a text `source`, in output order.
std::vector<DepcruiseModule> read_depcruise_modules(const nlohmann::json& output);

// Compact JSON array of the violations read from `input_text` (members from, rule, severity, to).
util::Result<std::string> fixture_json(std::string_view input_text);

}  // namespace tidewall::checkers::depcruise

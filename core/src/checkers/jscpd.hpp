#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/checker.hpp"
#include "config/resolved_config.hpp"
#include "util/error.hpp"

// The project's own jscpd over the source roots: every duplicated block that touches a file
// in scope becomes a "jscpd-clone" violation.
namespace tidewall::checkers::jscpd {

struct JscpdClone {
  std::string firstName;  // empty when the report names no file
  std::string secondName;
  uint32_t firstStart = 1;
  uint32_t firstEnd = 1;
  uint32_t secondStart = 1;
  uint32_t secondEnd = 1;
  uint32_t lines = 0;

  bool operator==(const JscpdClone&) const = default;
};

DetectResult detect(const CheckerInput& input);
RunResult run(const CheckerInput& input, const CheckScope& scope);

// The clones of a "jscpd-report.json" text in report order; the error is the JSON reader's
// description. A report of another shape gives no clones.
util::Result<std::vector<JscpdClone>> parse_jscpd_report(std::string_view text);

// The clones as a compact JSON array of {firstEnd, firstFile, firstStart, secondEnd,
// secondFile, secondStart}, or the parse error.
util::Result<std::string> fixture_json(std::string_view input_text);

}  // namespace tidewall::checkers::jscpd

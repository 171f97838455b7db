#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/checker.hpp"
#include "config/resolved_config.hpp"
#include "util/error.hpp"

namespace tidewall::checkers::type_coverage {

// One expression the tool found implicitly typed as any.
struct TypeCoverageItem {
  std::string file;  // "/" separators, relative to the root when it lies under it
  uint32_t line = 1;
  std::string name;

  bool operator==(const TypeCoverageItem&) const = default;
};

DetectResult detect(const CheckerInput& input);
RunResult run(const CheckerInput& input, const CheckScope& scope);

// Reads the "file:line:col: name" lines of the tool's detail output; every other line (the
// summary, blank lines) is skipped. Without a root, paths stay as printed.
std::vector<TypeCoverageItem> parse_type_coverage(std::string_view output, std::optional<std::string_view> root);

// Compact JSON array of the items of `input_text` parsed under the root "/repo"
// (members file, line, name).
util::Result<std::string> fixture_json(std::string_view input_text);

}  // namespace tidewall::checkers::type_coverage

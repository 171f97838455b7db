#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/checker.hpp"
#include "config/resolved_config.hpp"
#include "util/error.hpp"

// The project's own knip with its JSON reporter: unused files, exports, types and
// dependencies become "knip-{type}" dead-code violations.
namespace tidewall::checkers::knip {

struct KnipIssue {
  std::string type;  // "files", "dependencies", "devDependencies", "unlisted", "exports", "types", "duplicates"
  std::string file;  // as knip reports it; empty when the report names none
  std::string name;  // what is unused; the file path itself for "files"
  uint32_t line = 1;

  bool operator==(const KnipIssue&) const = default;
};

DetectResult detect(const CheckerInput& input);
RunResult run(const CheckerInput& input, const CheckScope& scope);

// Unused files first, then each `issues` element's findings by kind. Unused files come from a
// top-level `files` array when the report has one, else from the `files` items of the
// `issues` elements (the form current knip writes), in element order.
std::vector<KnipIssue> parse_knip_report(const nlohmann::json& report);

// The issues as a compact JSON array of {file, line, name, type}, or the JSON reader's
// description when the input is not JSON.
util::Result<std::string> fixture_json(std::string_view input_text);

}  // namespace tidewall::checkers::knip

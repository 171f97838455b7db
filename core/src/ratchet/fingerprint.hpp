#pragma once

#include <optional>
#include <string>

#include "model/violation.hpp"

namespace tidewall::ratchet {

// The baseline key of a finding: 16 lowercase hexadecimal digits of SHA-256 over engine, rule
// id, path, message (ASCII digit runs as "#") and trimmed snippet, joined by "|". The line
// number is left out so a finding keeps its key when lines above it come and go.
// `replacement_path` stands in for the violation's file (the old path of a staged rename).
std::string line_hash(const model::Violation& v, const std::optional<std::string>& replacement_path = std::nullopt);

}  // namespace tidewall::ratchet

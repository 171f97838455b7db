#pragma once

#include <string>
#include <string_view>

#include "config/resolved_config.hpp"
#include "gate/json_output.hpp"
#include "gate/scan.hpp"

namespace tidewall::gate {

// The scan as a SARIF 2.1.0 log for code-scanning services: one run whose rules carry the rule's
// title, description and resolution (the help), and one result per finding, located by its
// repository-relative path and 1-based line, with our fingerprint as the partial fingerprint so
// that an alert follows its line when it moves. Findings the baseline absorbed are listed as
// unchanged and suppressed, the others as new.
std::string scan_sarif(const ScanResult& scan, const ScanHeader& header, const config::ResolvedConfig& config);

// The SARIF level of a severity: critical and high "error", medium "warning", low "note".
std::string_view sarif_level(std::string_view severity);

// A repository-relative path as a relative URI reference: every byte outside the unreserved
// characters and "/" percent-encoded.
std::string path_uri(std::string_view path);

}  // namespace tidewall::gate

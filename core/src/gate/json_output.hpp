#pragma once

#include <string>
#include <string_view>

#include "gate/scan.hpp"

namespace tidewall::gate {

// What a scan's documents name besides its findings.
struct ScanHeader {
  std::string_view version;     // the program's version text
  std::string_view configPath;  // the configuration file as given
};

// The scan as one JSON object, pretty-printed with a final line feed; docs/scan.schema.json
// describes it. Source lines and messages are masked as the report masks them.
std::string scan_json(const ScanResult& scan, const ScanHeader& header);

}  // namespace tidewall::gate

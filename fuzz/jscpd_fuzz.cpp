// jscpd-report.json: the duplicated blocks and their line ranges.
#include <cstddef>
#include <cstdint>

#include "checkers/jscpd.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  // Both readers take the same raw bytes, valid JSON or not.
  auto clones = checkers::jscpd::parse_jscpd_report(fuzz::as_text(data, size));
  auto shown = checkers::jscpd::fixture_json(fuzz::as_text(data, size));
  // A report the parser refuses must give no fixture, and one it reads must give one.
  fuzz::require(clones.has_value() == shown.has_value(), "the report is read the same way both times");
  return 0;
}

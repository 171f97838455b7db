// checker-health.json: any text reads as a health file or as nothing, and what is read survives
// being written back.
#include <cstddef>
#include <cstdint>

#include "checkers/health.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  auto health = checkers::parse_health(fuzz::as_text(data, size));
  if (!health) return 0;
  auto again = checkers::parse_health(checkers::health_json(*health));
  fuzz::require(again.has_value(), "a written health file reads back");
  fuzz::require(again->checkers == health->checkers, "a written health file reads back unchanged");
  return 0;
}

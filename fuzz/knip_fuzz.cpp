// knip's JSON reporter output, in the older and the current report forms.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "checkers/knip.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  auto shown = checkers::knip::fixture_json(fuzz::as_text(data, size));
  if (shown) fuzz::require(nlohmann::json::accept(*shown), "the issues are written as JSON");
  return 0;
}

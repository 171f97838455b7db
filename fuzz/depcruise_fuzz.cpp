// dependency-cruiser's JSON output: the broken rules, the gate's violations and the module graph.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "checkers/depcruise.hpp"
#include "fuzz_check.hpp"
#include "util/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  // Text that is not one JSON document is skipped, so every reader below sees only parsed JSON.
  auto output = util::parse_json(fuzz::as_text(data, size));
  if (!output) return 0;
  (void)checkers::depcruise::read_depcruise_violations(*output);
  // Only the violations have properties to check; the other readers need only return.
  for (const model::Violation& v : checkers::depcruise::violations_from_output(*output)) {
    fuzz::require(v.severity == "critical" || v.severity == "high", "only error and warn rules reach the gate");
    fuzz::require(!v.file.empty(), "a violation names the importing module");
  }
  (void)checkers::depcruise::read_depcruise_modules(*output);
  (void)checkers::depcruise::fixture_json(fuzz::as_text(data, size));
  return 0;
}

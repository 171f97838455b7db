// suppressions.json as people edit it: any text is either read whole or refused with a reason.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "gate/suppressions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  auto entries = gate::parse_suppressions(fuzz::as_text(data, size));
  if (!entries) fuzz::require(!entries.error().detail.empty(), "a refused file says why");
  return 0;
}

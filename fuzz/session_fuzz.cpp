// A session file written by an agent's start hook: any text credits some model, at any clock.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.hpp"
#include "stats/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  // The first eight bytes pick a clock reading within about 2,000 years of 1970, on either side:
  // a machine's clock may be wrong, but not by more than that.
  int64_t now = 1'767'225'600'000;
  if (size >= sizeof now) {
    uint64_t raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    constexpr uint64_t kSpan = uint64_t{1} << 46;
    now = static_cast<int64_t>(raw % (2 * kSpan)) - static_cast<int64_t>(kSpan);
    data += sizeof raw;
    size -= sizeof raw;
  }
  stats::Identity who = stats::session_identity(fuzz::as_text(data, size), now);
  fuzz::require(!who.model.empty(), "a commit is always credited to some model");
  return 0;
}

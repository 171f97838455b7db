// baseline.json: any text is read whole or refused, the plain and the full reader agree, and what is
// read survives being written back.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "ratchet/baseline.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  const std::string_view text = fuzz::as_text(data, size);
  auto entries = ratchet::parse_baseline(text);
  // The plain reader serves commits; what it reads, the full reader must read the same.
  if (auto plain = ratchet::read_plain_baseline(text)) {
    auto full = ratchet::read_baseline_document(text);
    fuzz::require(full.has_value(), "the full reader reads what the plain reader reads");
    fuzz::require(*full == *plain, "both readers read the same entries");
  }
  if (!entries) {
    fuzz::require(!entries.error().detail.empty(), "a refused file says why");
    return 0;
  }
  auto again = ratchet::parse_baseline(ratchet::baseline_json(*entries, "2026-01-01T00:00:00.000Z"));
  fuzz::require(again.has_value(), "a written baseline reads back");
  fuzz::require(*again == *entries, "a written baseline reads back unchanged");
  return 0;
}

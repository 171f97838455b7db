// A committed baseline version's entry count, as the audit's burn-down reads it: whatever the text,
// the quick counters answer exactly what the document reader reads (the number of distinct names of
// the top-level `entries` object, 0 without one, nothing for a text that is not one JSON document).
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "audit/baseline_history.hpp"
#include "fuzz_check.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  const std::string_view text = fuzz::as_text(data, size);
  // The audit hands a version that is not valid UTF-8 over in its lossy form.
  if (!util::is_valid_utf8(text)) return 0;
  std::optional<size_t> want;
  if (auto doc = util::parse_json(text)) {
    const nlohmann::json* entries = util::find_member(*doc, "entries");
    want = entries != nullptr && entries->is_object() ? entries->size() : 0;
  }
  fuzz::require(audit::count_baseline_entries(text) == want, "the counters count what the document reader reads");
  return 0;
}

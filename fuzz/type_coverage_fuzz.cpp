// type-coverage's detail output ("file:line:col: name" lines among a summary).
#include <cstddef>
#include <cstdint>
#include <optional>

#include "checkers/type_coverage.hpp"
#include "fuzz_check.hpp"

// Parses the same bytes twice, once with "/repo" as the root and once with none, and requires
// equal result counts, so the root may change paths but never which lines are kept. fixture_json
// runs only so that a crash or sanitizer fault in it shows up; its result is discarded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  std::string_view output = fuzz::as_text(data, size);
  auto under_root = checkers::type_coverage::parse_type_coverage(output, "/repo");
  auto as_printed = checkers::type_coverage::parse_type_coverage(output, std::nullopt);
  fuzz::require(under_root.size() == as_printed.size(), "the root changes paths, never which lines count");
  (void)checkers::type_coverage::fixture_json(output);
  return 0;
}

// The boundary scanner's JSON answer: violations and the error texts it passes through.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "checkers/seamprobe.hpp"
#include "fuzz_check.hpp"
#include "util/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  auto output = util::parse_json(fuzz::as_text(data, size));
  if (!output) return 0;
  checkers::RunResult result = checkers::seamprobe::read_seamprobe_output(*output);
  for (const model::Violation& v : result.violations) {
    fuzz::require(!v.file.empty(), "a boundary violation names its file");
  }
  return 0;
}

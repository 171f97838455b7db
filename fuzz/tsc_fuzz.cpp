// The compiler's `--pretty false` output: diagnostics, continuation lines and setup errors.
#include <cstddef>
#include <cstdint>

#include "checkers/tsc.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  std::string_view output = fuzz::as_text(data, size);
  // Each diagnostic read from any text must name a file in forward-slash form and carry a TS code.
  for (const checkers::tsc::TscDiagnostic& d : checkers::tsc::parse_tsc_diagnostics(output)) {
    fuzz::require(!d.file.empty(), "a diagnostic names its file");
    fuzz::require(d.file.find('\\') == std::string::npos, "file names use forward slashes");
    fuzz::require(d.code.starts_with("TS"), "a diagnostic code starts with TS");
  }
  (void)checkers::tsc::parse_tsc_global_errors(output);
  (void)checkers::tsc::fixture_json(output);
  return 0;
}

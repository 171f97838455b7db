// Rule patterns in the JavaScript dialect: translated both ways and, for one input in four,
// compiled under the flags the first byte picks and run against a short line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.hpp"
#include "regex/pattern.hpp"
#include "regex/translate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  std::string_view pattern = fuzz::as_text(data + 1, size - 1);

  std::string ascii = regex::translate_pattern(pattern, false);
  std::string unicode = regex::translate_pattern(pattern, true);
  if (pattern.find('\\') == std::string_view::npos) {
    fuzz::require(unicode == pattern, "a pattern without escapes keeps its text");
  }

  // PCRE2 spends most of a compile building caseless Unicode classes, which is its own code: one
  // input in four is compiled and matched, so that the translator, ours, meets four times as many.
  if ((choice & 0x30) != 0) return 0;
  std::string flags;
  if (choice & 1) flags += 'i';
  if (choice & 2) flags += 'm';
  if (choice & 4) flags += 's';
  if (choice & 8) flags += 'u';
  auto compiled = regex::compile_pattern(pattern, flags);
  if (compiled) {
    (void)regex::is_match(*compiled, "const key = \"AKIA0123456789ABCDEF\"; // é ☃ 🚀\t\\u0041");
    (void)regex::is_match(*compiled, "");
  }
  return 0;
}

// Path globs: the expression made from any glob compiles or is refused, and a glob of plain
// characters matches exactly its own text. The input is the glob, a NUL byte, then a path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "enumerate/glob.hpp"
#include "fuzz_check.hpp"
#include "util/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  std::string_view input = fuzz::as_text(data, size);
  size_t cut = input.find('\0');
  std::string glob(input.substr(0, cut));
  std::string_view path = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  std::string expression = enumerate::glob_to_regex(glob);
  fuzz::require(expression.starts_with("^") && expression.ends_with("\\z"), "the expression is anchored");
  const std::vector<std::string> globs{glob};
  bool matched = enumerate::matches_any_glob(path, globs);
  // The cache interprets a glob's first uses and compiles it after them: every use answers alike.
  enumerate::GlobCache cache;
  for (int use = 0; use < 80; ++use) {
    fuzz::require(cache.matches_any(path, globs) == matched, "the cache answers as a fresh compile does");
  }

  bool plain = glob.find_first_of("*?") == std::string::npos;
  if (plain && util::is_valid_utf8(glob)) {
    fuzz::require(enumerate::matches_any_glob(glob, globs), "a plain glob matches its own text");
    if (!path.empty() && path != glob) fuzz::require(!matched, "a plain glob matches nothing else");
  }
  return 0;
}

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "regex/regex.hpp"

namespace tidewall::enumerate {

// The anchored expression for one glob: "**/" matches any number of leading directories
// (none included), "**" anything, "*" anything within one path component; every other
// character is literal, except "?", which keeps its expression meaning.
std::string glob_to_regex(std::string_view glob);

// True when some glob matches the whole path; false for an empty list. A glob whose
// expression does not compile matches nothing.
bool matches_any_glob(std::string_view path, const std::vector<std::string>& globs);

// The same test, compiling each distinct glob text once for the life of the cache (one gate
// run tests every rule's globs against every file). Not for use from several threads.
class GlobCache {
 public:
  bool matches_any(std::string_view path, const std::vector<std::string>& globs);

 private:
  // An absent expression is a glob that failed to compile.
  const std::optional<regex::Regex>& compiled(const std::string& glob);

  std::unordered_map<std::string, std::optional<regex::Regex>> compiled_;
};

}  // namespace tidewall::enumerate

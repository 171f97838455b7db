#pragma once

#include <cstdint>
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
//
// A glob's first uses are interpreted, which is far cheaper than compiling it to machine code for
// a run that tests one path; one used more often is compiled. The interpreter only answers for a
// path that is valid UTF-8: on others PCRE2's interpreter and its JIT can disagree (the
// interpreter takes "^\\z" to match "\xff"), and the JIT is the one that is right.
class GlobCache {
 public:
  bool matches_any(std::string_view path, const std::vector<std::string>& globs);

 private:
  struct Entry {
    std::optional<regex::Regex> interpreted;  // absent: the glob does not compile
    std::optional<regex::Regex> compiled;     // the machine-code form, made on first need
    uint32_t interpretedUses = 0;
  };
  bool matches(const std::string& glob, Entry& entry, std::string_view path, std::optional<bool>& path_is_utf8);

  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tidewall::enumerate

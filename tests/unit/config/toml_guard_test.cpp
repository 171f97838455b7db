/*
 * Tests refuse_unsafe_toml, a check run on TOML text that returns an error Result when it refuses
 * the text and an ok Result otherwise. The first test builds keys with a chosen number of dotted
 * parts. It places them in headers, dotted keys, inline tables, strings, comments and numbers, and
 * expects only key positions to count toward the 64-part limit. The second test checks where bytes
 * beyond ASCII are accepted. Both tests end by pinning the exact error detail, which names the
 * offending line counted from one.
 */
#include "config/toml_guard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tidewall::config {
namespace {

// Builds a key of parts segments joined by dots. For example, dotted(3) gives "a.a.a": the first
// "a", then parts-1 more ".a". A parts of 0 or 1 still yields "a".
std::string dotted(size_t parts) {
  std::string key = "a";
  for (size_t i = 1; i < parts; ++i) key += ".a";
  return key;
}

TEST(RefuseUnsafeToml, CountsTheDottedPartsOfKeysOnly) {
  struct Case {
    std::string name, text;
    bool refused;
  };
  const Case cases[] = {
      {"a real configuration", "roots = [\"src\"]\n[checkers.jscpd]\nminTokens = 50\n[gate]\nfile = [\"high\"]\n",
       false},
      {"64 parts in a header", "[" + dotted(64) + "]\n", false},
      {"65 parts in a header", "[" + dotted(65) + "]\n", true},
      {"an array-of-tables header", "[[" + dotted(65) + "]]\n", true},
      {"a dotted key", dotted(65) + " = 1\n", true},
      {"a dotted key in an inline table", "x = {a = 1, " + dotted(65) + " = 2}\n", true},
      {"an inline table inside an array", "x = [{" + dotted(65) + " = 2}]\n", true},
      {"dots inside a quoted part", "\"" + dotted(500) + "\" = 1\n", false},
      {"dots in string values", "x = \"" + dotted(500) + "\"\ny = '" + dotted(500) + "'\n", false},
      {"dots in a multi-line string", "x = \"\"\"\n" + dotted(500) + "\n\"\"\"\n", false},
      {"dots in numbers and dates", "x = [" + std::string(2000, '1') + ".5, 1.5, 1979-05-27T07:32:00.999Z]\n", false},
      {"dots in a comment", "# " + dotted(500) + "\nx = 1\n", false},
      {"a value array spanning lines", "x = [\n  1.5,\n  2.5,\n]\n" + dotted(3) + " = 1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    util::Result<void> checked = refuse_unsafe_toml(c.text);
    // !checked is true on refusal, so it is compared with the refused flag directly. On a refusal
    // the detail is printed to show which rule fired.
    EXPECT_EQ(!checked, c.refused) << (checked ? "" : checked.error().detail);
  }
  util::Result<void> deep = refuse_unsafe_toml("x = 1\n\n[" + dotted(100) + "]\n");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().detail, "a key of more than 64 dotted parts (line 3)");
}

// Beyond ASCII, TOML allows characters in strings and comments only; elsewhere the TOML library's
// white-space check reaches undefined behaviour for some of them, so they are refused first.
TEST(RefuseUnsafeToml, CharactersBeyondAsciiOnlyInStringsAndComments) {
  struct Case {
    std::string name, text;
    bool refused;
  };
  const Case cases[] = {
      {"a combining mark opening a line",
       "x = 1\n\xcc\x98"
       "ate = 2\n",
       true},
      {"in a bare key",
       "caf\xc3\xa9"
       " = 1\n",
       true},
      {"as white space before a value", "x =\xe3\x80\x80 1\n", true},
      {"in a table header", "[\xe2\x80\x8bgate]\n", true},
      {"in a basic string", "x = \"caf\xc3\xa9\"\n", false},
      {"in a literal string", "x = 'caf\xc3\xa9'\n", false},
      {"in a multi-line string",
       "x = \"\"\"\n\xcc\x98"
       "ate\n\"\"\"\n",
       false},
      {"in a quoted key", "\"caf\xc3\xa9\" = 1\n", false},
      {"in a comment", "# caf\xc3\xa9\nx = 1 # \xcc\x98\n", false},
      {"in strings of arrays, inline tables and dotted keys",
       "x = [\n  \"\xc3\xa9\",\n  '\xc3\xa9']\ny = { a = \"\xc3\xa9\" }\n\"\xc3\xa9\".\"\xc3\xa9\" = 1\n", false},
      {"after a quote inside a bare word", "roots = -ab\"c\xc7\xa9\"\n", true},
      {"after a quote closing a bare key", "ab\"\xc3\xa9\" = 1\n", true},
      {"after a dot inside a bad value", "x = -ab.\"\xc7\xa9\"\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    util::Result<void> checked = refuse_unsafe_toml(c.text);
    EXPECT_EQ(!checked, c.refused) << (checked ? "" : checked.error().detail);
  }
  util::Result<void> refused = refuse_unsafe_toml(
      "x = 1\n\xcc\x98"
      "ate = 2\n");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail, "a character TOML allows only in strings and comments (line 2)");
}

}  // namespace
}  // namespace tidewall::config

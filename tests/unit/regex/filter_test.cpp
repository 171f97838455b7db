/*
 * Tests PatternFilter, which answers for each compiled pattern whether a text could contain a line
 * that pattern matches. candidates returns one bool per pattern, in the order the patterns were
 * given. A false answer must mean that no line matches, while a true answer may still lead to no
 * match.
 */
#include "regex/filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewall::regex {
namespace {

struct FilterCase {
  std::string_view name;
  std::string_view pattern;
  std::optional<std::string_view> flags;
  std::string_view text;
  bool candidate;
};

// The filter may let through a text that no line matches, never the other way round; each case
// that expects `true` has a line the pattern matches.
constexpr FilterCase kCases[] = {
    {"matching line in the middle", "as any", std::nullopt, "a\nconst x = y as any;\nb\n", true},
    {"no line can match", "as any", std::nullopt, "a\nconst x = y as unknown;\n", false},
    {"anchors hold on every line", "^foo$", std::nullopt, "a\nfoo\nb", true},
    {"anchors with a carriage return", "^foo", std::nullopt, "a\r\nfoo\r\n", true},
    {"Unicode word boundary", R"(\bKV\b)", std::nullopt, "éKVé\nx KV y", true},
    {"look-around dropped", R"((?<!\?)\.waitUntil(?!\s*[(.?\[]))", std::nullopt, "ctx.waitUntil;\n", true},
    {"look-around text absent", R"((?<!\?)\.waitUntil(?!\s*[(.?\[]))", std::nullopt, "ctx.wait;\n", false},
    {"case folding: long s", "trusted by", "i", "x\nTRUſTED BY\n", true},
    {"case folding: Kelvin sign", "kv", "i", "x\n\u212Av\n", true},
    {"case-insensitive miss", "lorem ipsum", "i", "lorem\nipsum\n", false},
    {"Unicode classes: always a candidate", R"(\d)", "u", "no digits here", true},
    {"braced code point range", R"([\u{1F300}-\u{1FAFF}])", "u", "launch 🚀\n", true},
};

// Each table pattern is filtered alone, so the expected result is a one-element vector. The cases
// cover constructs the filter has to treat loosely: anchors on every line, Unicode word boundaries
// and case folding, look-around it drops, and u-flag classes, where it answers true even for text
// without a digit.
TEST(PatternFilter, NeverDropsAPatternThatMatchesALine) {
  for (const FilterCase& c : kCases) {
    SCOPED_TRACE(std::string(c.name));
    auto compiled =
        compile_pattern(c.pattern, c.flags ? std::optional<std::string>(std::string(*c.flags)) : std::nullopt);
    ASSERT_TRUE(compiled) << compiled.error();
    PatternFilter filter({&*compiled});
    EXPECT_EQ(filter.candidates(c.text), std::vector<bool>{c.candidate});
  }
}

TEST(PatternFilter, AnswersEachPatternOfASetOnItsOwn) {
  auto as_any = compile_pattern("as any", std::nullopt);
  auto digits = compile_pattern(R"(\d+)", "u");
  auto eval = compile_pattern(R"(\beval\()", std::nullopt);
  // One compile failure in the set stops the test before the filter is built.
  ASSERT_TRUE(as_any && digits && eval);
  PatternFilter filter({&*as_any, &*digits, &*eval});
  EXPECT_EQ(filter.candidates("eval(x)\n"), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(filter.candidates("y as any\n"), (std::vector<bool>{true, true, false}));
  // An empty text stays a candidate for the u-flag \d+, following the table's rule for Unicode
  // classes, while both literal patterns are ruled out.
  EXPECT_EQ(filter.candidates(""), (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace tidewall::regex

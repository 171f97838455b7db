// The plain expressions the program compiles for its own fixed patterns.
#include "regex/regex.hpp"

#include <gtest/gtest.h>

namespace tidewall::regex {
namespace {

TEST(RegexCountMatches, NonOverlappingLeftToRight) {
  struct Case {
    std::string_view name, pattern, subject;
    size_t count;
  };
  const Case cases[] = {
      {"none", "x", "abc", 0},
      {"several", R"(\bfunction\b|=>)", "function f() { return () => function () {}; }", 3},
      {"matches do not overlap", "aa", "aaaaa", 2},
      {"word boundary sees the text before the next search start", R"(\bb)", "ab b", 1},
      {"empty matches step over whole characters", "x*", "é", 2},
      {"empty subject", "x*", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto re = Regex::compile(c.pattern);
    ASSERT_TRUE(re) << re.error();
    EXPECT_EQ(re->count_matches(c.subject), c.count);
  }
}

}  // namespace
}  // namespace tidewall::regex

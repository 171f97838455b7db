#include "regex/translate.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tidewall::regex {
namespace {

struct TranslateCase {
  std::string_view name;
  std::string_view pattern;
  bool unicode_classes;
  std::string_view want;
};

constexpr TranslateCase kTranslateCases[] = {
    {"digit class outside brackets", R"(\d{2,}px)", false, R"([0-9]{2,}px)"},
    {"u flag keeps the shorthand", R"(\d{2,}px)", true, R"(\d{2,}px)"},
    {"negated bracket", R"([^\d])", false, R"([^0-9])"},
    {"escaped backslash before d", R"(\\d)", false, R"(\\d)"},
    {"three backslashes then d", R"(\\\d)", false, R"(\\[0-9])"},
    {"leading ] is a member", R"([]\d])", false, R"([]0-9])"},
    {"leading ] after ^ is a member", R"([^]\w])", false, R"([^]0-9A-Za-z_])"},
    {"[ inside brackets does not nest", R"([[\d]\d)", false, R"([[0-9][0-9])"},
    {"escaped [ opens nothing", R"(\[\d\])", false, R"(\[[0-9]\])"},
    {"four-digit escape", R"(\u00e9)", false, R"(\u{E9})"},
    {"upper-case hex digits", R"(\u00C9)", true, R"(\u{C9})"},
    {"surrogate pair joins", R"(\uD83D\uDE80)", false, R"(\u{1F680})"},
    {"high surrogate before a non-surrogate", R"(\uD83D\u0041)", false, R"(\u{D83D}\u{41})"},
    {"lone surrogate is written out", R"(\uD83D)", false, R"(\u{D83D})"},
    {"braced escape is copied", R"([\u{1F300}-\u{1FAFF}])", true, R"([\u{1F300}-\u{1FAFF}])"},
    {"unterminated braced escape", R"(\u{1F3)", true, R"(\u{1F3)"},
    {"short escape is copied", R"(\u12g)", false, R"(\u12g)"},
    {"escaped backslash before u", R"(\\u0041)", false, R"(\\u0041)"},
    {"trailing backslash", R"(a\)", false, R"(a\)"},
    {"word boundary untouched", R"(\bx\B)", false, R"(\bx\B)"},
};

TEST(TranslatePattern, RewritesEscapesAndClasses) {
  for (const TranslateCase& c : kTranslateCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(translate_pattern(c.pattern, c.unicode_classes), c.want);
  }
}

}  // namespace
}  // namespace tidewall::regex

/*
 * Checks the two rewrites that regex/rewrite applies to an already translated pattern.
 * to_re2_syntax is asked for an exact form and a superset form of each pattern, and each form must
 * come back as given or as nullopt. with_step_callouts must wrap every repeated item in numbered
 * (?C) callouts, change nothing else, and return nullopt on text it does not scan or when callout
 * numbers run out.
 */
#include "regex/rewrite.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tidewall::regex {
namespace {

// An absent exact or superset means to_re2_syntax must return nullopt for that form.
struct Re2Case {
  std::string_view name;
  std::string_view translated;
  std::optional<std::string_view> exact;
  std::optional<std::string_view> superset;
};

// The exact form spells out every code point of \v rather than keeping the escape.
constexpr std::string_view kVerticalSpace = R"(\x{0A}-\x{0D}\x{85}\x{2028}\x{2029})";

TEST(ToRe2Syntax, KeepsWhatBothEnginesReadAlikeAndDropsOnlyAssertionsFromTheSuperset) {
  // Outside a class the list needs its own brackets, while inside one it is spliced between the
  // neighbouring members \t and space.
  const std::string vertical_outside = "[" + std::string(kVerticalSpace) + "]";
  const std::string vertical_inside = "[\\t" + std::string(kVerticalSpace) + " ]";
  // Some traced cases: a\((?![^)]*var\() keeps a\( in its superset, which matches wherever the
  // original does. (?>ab)c becomes the plain group (?:ab)c. a(?=b)* has no form at all. \b has no
  // exact form because RE2 reads it as ASCII-only. A leading ] is escaped so RE2 sees a member,
  // not an empty class.
  const Re2Case cases[] = {
      {"plain literal", "as any", "as any", "as any"},
      {"escaped punctuation", R"(env\.KV\()", R"(env\.KV\()", R"(env\.KV\()"},
      {"word boundary: ASCII-only in RE2", R"(as any\b)", std::nullopt, "as any"},
      {"non-boundary", R"(\Bx)", std::nullopt, "x"},
      {"negative look-ahead", R"(a\((?![^)]*var\())", std::nullopt, R"(a\()"},
      {"look-behind", R"((?<!\?)\.w)", std::nullopt, R"(\.w)"},
      {"nested group inside look-ahead", "a(?=(b|c)d)e", std::nullopt, "ae"},
      {"quantified assertion", "a(?=b)*", std::nullopt, std::nullopt},
      {"atomic group", "(?>ab)c", std::nullopt, "(?:ab)c"},
      {"possessive quantifier", "a++b", std::nullopt, "a+b"},
      {"lazy quantifier", "a+?b{2,3}?", "a+?b{2,3}?", "a+?b{2,3}?"},
      {"braced code points", R"([\u{1F300}-\u{1FAFF}])", R"([\x{1F300}-\x{1FAFF}])", R"([\x{1F300}-\x{1FAFF}])"},
      {"four-digit escape", R"(\u00e9)", R"(\x{00e9})", R"(\x{00e9})"},
      {"two-digit escape", R"(\x41)", R"(\x41)", R"(\x41)"},
      {"lone \\x is a letter in PCRE2", R"(\xg)", std::nullopt, std::nullopt},
      {"vertical space outside a class", R"(\v)", vertical_outside, vertical_outside},
      {"vertical space inside a class", "[\\t\\v ]", vertical_inside, vertical_inside},
      {"leading ] is a member", "[]a]", R"([\]a])", R"([\]a])"},
      {"negated leading ]", "[^]a]", R"([^\]a])", R"([^\]a])"},
      {"[ inside a class", "[[x]", R"([\[x])", R"([\[x])"},
      {"POSIX class", "[[:alpha:]]", std::nullopt, std::nullopt},
      {"Unicode shorthand class", R"(\d)", std::nullopt, std::nullopt},
      {"Unicode property", R"(\p{L})", std::nullopt, std::nullopt},
      {"back-reference", R"((a)\1)", std::nullopt, std::nullopt},
      {"named group", "(?<n>a)", std::nullopt, std::nullopt},
      {"inline flags", "(?i)a", std::nullopt, std::nullopt},
      {"literal braces", "a{b}", R"(a\{b\})", R"(a\{b\})"},
      {"anchors and dot", "^a.b$", "^a.b$", "^a.b$"},
      {"non-ASCII literal", "ſé", "ſé", "ſé"},
  };
  // Both forms are computed for every case, and an absent expectation compares equal only to
  // nullopt.
  for (const Re2Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    auto exact = to_re2_syntax(c.translated, Re2Form::exact);
    auto superset = to_re2_syntax(c.translated, Re2Form::superset);
    EXPECT_EQ(exact, c.exact ? std::optional<std::string>(std::string(*c.exact)) : std::nullopt);
    EXPECT_EQ(superset, c.superset ? std::optional<std::string>(std::string(*c.superset)) : std::nullopt);
  }
}

TEST(WithStepCallouts, MarksWhereEveryLoopStartsAndEndsAndChangesNothingElse) {
  struct Case {
    std::string_view name;
    std::string_view translated;
    std::optional<std::string_view> want;
  };
  // Only * + and brace quantifiers get callouts; ? and a{x} do not. Numbers are handed out as
  // quantifiers are reached, so in ((a)*)+ the inner (a)* takes 1 and 2 before the outer + takes 3
  // and 4.
  constexpr Case kCases[] = {
      {"star on a character", "a*", "(?C1)a*(?C2)"},
      {"class scanned to the end of the line", "x(?![^)]*v)", "x(?!(?C1)[^)]*(?C2)v)"},
      {"group with plus", "(ab)+c", "(?C1)(ab)+(?C2)c"},
      {"optional item needs no count", "ab?", "ab?"},
      {"lazy brace quantifier", "a{2,}?", "(?C1)a{2,}?(?C2)"},
      {"possessive suffix stays with its quantifier", "a*+b", "(?C1)a*+(?C2)b"},
      {"braced escape", R"(\u{1F300}+)", R"((?C1)\u{1F300}+(?C2))"},
      {"multi-byte character", "é+", "(?C1)é+(?C2)"},
      {"alternation ends an item", "(?<!x)a|b*", "(?<!x)a|(?C1)b*(?C2)"},
      {"nested groups", "((a)*)+", "(?C3)((?C1)(a)*(?C2))+(?C4)"},
      {"literal brace is no quantifier", "a{x}", "a{x}"},
      {"quoted text", R"(\Qa*\E)", std::nullopt},
      {"comment", "(?#c)a", std::nullopt},
      {"verb", "(*UTF)a", std::nullopt},
      {"unbalanced", "(a", std::nullopt},
  };
  std::string many;
  // PCRE2 numbered callouts stop at 255, and 128 items counted from 1 would need numbers 1 through
  // 256.
  for (int i = 0; i < 128; ++i) many += "a*";
  EXPECT_EQ(with_step_callouts(many), std::nullopt) << "more repeated items than callout numbers";
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(with_step_callouts(c.translated),
              c.want ? std::optional<std::string>(std::string(*c.want)) : std::nullopt);
  }
}

}  // namespace
}  // namespace tidewall::regex

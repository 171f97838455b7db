#include "regex/pattern.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tidewall::regex {
namespace {

struct MatchCase {
  std::string_view name;
  std::string_view pattern;
  std::optional<std::string_view> flags;
  std::string_view line;
  Match want;
};

// Converts the table's optional view into the owning optional string that compile_pattern takes;
// nullopt stays nullopt and "" stays an empty flag string.
std::optional<std::string> flags_of(const MatchCase& c) {
  return c.flags ? std::optional<std::string>(std::string(*c.flags)) : std::nullopt;
}

// An ASSERT_TRUE failure returns from this helper rather than from the test, so one compile error
// skips the remaining cases of that table.
void expect_cases(std::span<const MatchCase> cases) {
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    auto compiled = compile_pattern(c.pattern, flags_of(c));
    ASSERT_TRUE(compiled) << compiled.error();
    EXPECT_EQ(is_match(*compiled, c.line), c.want);
  }
}

// Without u, \d, \w and \s keep their ASCII sets, and the negated forms \W, [\W], [^\d], [\D] and
// [\S] take everything else, including non-ASCII letters and 🚀. \b still counts é as a word
// character, so there is no boundary between x and é.
const MatchCase kShorthandCases[] = {
    {"\\d is ASCII", R"(\d{2,}px)", std::nullopt, "margin: 24px", Match::hit},
    {"\\d skips Arabic-Indic digits", R"(\d{2,}px)", std::nullopt, "margin: ٢٤px", Match::miss},
    {"u flag: \\d takes Arabic-Indic digits", R"(\d{2,}px)", "u", "margin: ٢٤px", Match::hit},
    {"\\w stays ASCII", R"(^\w$)", std::nullopt, "é", Match::miss},
    {"u flag: \\w is Unicode", R"(^\w$)", "u", "é", Match::hit},
    {"\\W takes non-ASCII letters", R"(^\W$)", std::nullopt, "é", Match::hit},
    {"[\\W] takes non-ASCII letters", R"(^[\W]$)", std::nullopt, "é", Match::hit},
    {"[\\W] skips underscore", R"(^[\W]$)", std::nullopt, "_", Match::miss},
    {"[^\\d] refuses a digit", R"(^[^\d]$)", std::nullopt, "7", Match::miss},
    {"[^\\d] takes a letter", R"(^[^\d]$)", std::nullopt, "a", Match::hit},
    {"[\\D] takes a letter", R"([\D])", std::nullopt, "a", Match::hit},
    {"[\\D] refuses a digit", R"([\D])", std::nullopt, "7", Match::miss},
    {"[\\D] takes a character above the BMP", R"([\D])", std::nullopt, "🚀", Match::hit},
    {"\\s takes a vertical tab", R"(^a\sb$)", std::nullopt, "a\vb", Match::hit},
    {"\\s skips a no-break space", R"(^a\sb$)", std::nullopt, "a\u00A0b", Match::miss},
    {"u flag: \\s takes a no-break space", R"(^a\sb$)", "u", "a\u00A0b", Match::hit},
    {"\\s skips the line separator", R"(^a\sb$)", std::nullopt, "a\u2028b", Match::miss},
    {"[\\S] refuses a tab", R"(^[\S]$)", std::nullopt, "\t", Match::miss},
    {"[\\S] takes a non-ASCII letter", R"(^[\S]$)", std::nullopt, "é", Match::hit},
    {"escaped backslash then d", R"(\\d)", std::nullopt, R"(a\d)", Match::hit},
    {"escaped backslash then d is not a digit", R"(\\d)", std::nullopt, "5", Match::miss},
    {"leading ] member", R"(^[]\d]$)", std::nullopt, "]", Match::hit},
    {"\\d inside []\\d]", R"(^[]\d]$)", std::nullopt, "5", Match::hit},
    {"[]\\d] refuses a letter", R"(^[]\d]$)", std::nullopt, "a", Match::miss},
    {"\\b keeps its Unicode meaning", R"(\bé)", std::nullopt, "xé", Match::miss},
};

const MatchCase kEscapeCases[] = {
    {"four-digit escape", R"(\u00e9)", std::nullopt, "café", Match::hit},
    {"surrogate pair", R"(\uD83D\uDE80)", std::nullopt, "go 🚀", Match::hit},
    {"surrogate pair is one character", R"(^\uD83D\uDE80$)", std::nullopt, "🚀", Match::hit},
    {"braced escape range", R"([\u{1F300}-\u{1FAFF}]|[\u{2600}-\u{26FF}]|[\u{2700}-\u{27BF}])", "u",
     R"(const label = "🚀 Launch";)", Match::hit},
    {"braced escape range misses ASCII", R"([\u{1F300}-\u{1FAFF}]|[\u{2600}-\u{26FF}]|[\u{2700}-\u{27BF}])", "u",
     R"(const arrow = "->";)", Match::miss},
};

// Only i, m and s change matching here. g, y and x are accepted with no effect, so x keeps the
// space in a b literal, and i folds beyond ASCII so ÉTÉ matches été.
const MatchCase kFlagCases[] = {
    {"no flags are case-sensitive", "todo", std::nullopt, "TODO", Match::miss},
    {"gi behaves like i", "todo", "gi", "TODO", Match::hit},
    {"y alone is no flag", "todo", "y", "TODO", Match::miss},
    {"x is ignored, not extended mode", "a b", "x", "a b", Match::hit},
    {"i reads Unicode case", "ÉTÉ", "i", "été", Match::hit},
    {"m: ^ after a line break", "^b", "m", "a\nb", Match::hit},
    {"without m: ^ only at the start", "^b", std::nullopt, "a\nb", Match::miss},
    {"s: dot takes a line break", "a.b", "s", "a\nb", Match::hit},
    {"without s: dot refuses a line break", "a.b", std::nullopt, "a\nb", Match::miss},
    {"empty flags", "a", "", "a", Match::hit},
};

// Built-in rules whose patterns lean on the translation.
const MatchCase kRuleCases[] = {
    {"raw px spacing canary", R"([:\s'"]\d{2,}px\b)", std::nullopt, "style={{ padding: '24px' }}", Match::hit},
    {"raw px spacing after a double quote", R"([:\s'"]\d{2,}px\b)", std::nullopt, R"(w="24px")", Match::hit},
    {"raw px spacing in a file name", R"([:\s'"]\d{2,}px\b)", std::nullopt, R"(src="/icon-24px.svg")", Match::miss},
    {"raw px spacing single digit", R"([:\s'"]\d{2,}px\b)", std::nullopt, "gap: 8px;", Match::miss},
    {"waitUntil canary", R"((?<!\?)\.waitUntil(?!\s*[(.?\[]|\s*===|\s*!==|\s*\)))", std::nullopt,
     "const wu = cfCtx.waitUntil;", Match::hit},
    {"waitUntil called", R"((?<!\?)\.waitUntil(?!\s*[(.?\[]|\s*===|\s*!==|\s*\)))", std::nullopt, "cfCtx.waitUntil(p);",
     Match::miss},
    {"no-stubs canary",
     R"((?:for now|in a real app|placeholder\s+(?:for now|implementation|impl|until)\b|TODO: ?implement|not implemented))",
     "i", "// placeholder for now", Match::hit},
};

TEST(CompilePattern, ShorthandClassesKeepAsciiMeaning) { expect_cases(kShorthandCases); }
TEST(CompilePattern, UnicodeEscapes) { expect_cases(kEscapeCases); }
TEST(CompilePattern, Flags) { expect_cases(kFlagCases); }
// The px rule needs a colon, space or quote before two or more digits, so icon-24px, with a hyphen
// before the digits, and 8px miss. The waitUntil rule hits a bare property read and misses a call.
TEST(CompilePattern, BuiltInRulePatterns) { expect_cases(kRuleCases); }

// A rule's pattern is compiled once, when the configuration loads, and its machine code is made at
// the first search, which may come from several scanning threads at once: every thread, and every
// copy of the pattern, answers as a single search does.
TEST(CompilePattern, AnswersAlikeFromSeveralThreadsAtFirstUse) {
  // cases and compiled are parallel vectors, and index i of cases holds the expected answer for
  // compiled[i].
  std::vector<const MatchCase*> cases;
  std::vector<CompiledPattern> compiled;
  for (std::span<const MatchCase> table :
       {std::span<const MatchCase>(kShorthandCases), std::span<const MatchCase>(kEscapeCases),
        std::span<const MatchCase>(kFlagCases), std::span<const MatchCase>(kRuleCases)}) {
    for (const MatchCase& c : table) {
      auto one = compile_pattern(c.pattern, flags_of(c));
      ASSERT_TRUE(one) << c.name << ": " << one.error();
      cases.push_back(&c);
      compiled.push_back(std::move(*one));
    }
  }
  constexpr size_t kThreads = 4;
  std::vector<std::vector<Match>> answers(kThreads);
  {
    // The jthreads join when this block ends, so answers is complete before the checks below read
    // it; each thread writes only answers[t].
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Only these per-thread copies are searched, so copying and first use happen concurrently
        // across the threads.
        const std::vector<CompiledPattern> copies = compiled;
        for (size_t i = 0; i < cases.size(); ++i) answers[t].push_back(is_match(copies[i], cases[i]->line));
      });
    }
  }
  for (size_t t = 0; t < kThreads; ++t) {
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(answers[t][i], cases[i]->want) << cases[i]->name;
  }
}

// A 0xFF byte that is not valid UTF-8 does not stop the search. The literal after it is still
// found, and a near miss still reports miss rather than failed.
TEST(CompilePattern, InvalidUtf8LineStillMatchesItsValidPart) {
  auto compiled = compile_pattern("as any", std::nullopt);
  ASSERT_TRUE(compiled) << compiled.error();
  EXPECT_EQ(is_match(*compiled, "x \xff as any"), Match::hit);
  EXPECT_EQ(is_match(*compiled, "x \xff as an"), Match::miss);
}

struct ErrorCase {
  std::string_view name;
  std::string_view pattern;
  std::string_view reason_part;
};

// Each reason_part only has to appear inside the error detail. "ab(cd" reports offset 5, its
// length, where a closing parenthesis was expected, and "ab)" reports 2, the index of the stray ).
// Lone surrogate escapes are rejected at compile time.
constexpr ErrorCase kErrorCases[] = {
    {"lone high surrogate", R"(\uD83D)", "at offset"},
    {"lone low surrogate", R"(x\uDE80)", "at offset"},
    {"unbalanced (", "ab(cd", "missing closing parenthesis at offset 5"},
    {"unbalanced )", "ab)", "at offset 2"},
    {"variable-length look-behind", "(?<=a+)b", "at offset"},
};

TEST(CompilePattern, ErrorsGiveTheReasonAndPosition) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.name);
    auto compiled = compile_pattern(c.pattern, std::nullopt);
    ASSERT_FALSE(compiled);
    EXPECT_NE(compiled.error().detail.find(c.reason_part), std::string::npos) << compiled.error();
  }
}

// "(x+x+)+y" explodes on a run of x's that is not followed by y. The lines below start with such a
// run and match, if at all, only at their end, so the backtracking engine gives up long before it
// gets there. Variants that need the backtracking engine (look-around, atomic groups, possessive
// quantifiers, back-references) show that the limit is really reached on these lines.
TEST(IsMatch, PlainPatternOutlivesTheBacktrackingLimit) {
  const std::string run(30, 'x');
  struct Case {
    std::string_view name, pattern;
    std::string line;
    Match want;
  };
  const Case cases[] = {
      {"plain, match at the end", "(x+x+)+y", run + "z xxy", Match::hit},
      {"plain, no match", "(x+x+)+y", run + "z xy", Match::miss},
      {"escaped plus is no possessive", R"((x+x+)+y|\++)", run + "z xxy", Match::hit},
      {"literal braces are no quantifier", "(x+x+)+y|q{a}+", run + "z xxy", Match::hit},
      {"bracketed plus is no possessive", "(x+x+)+y|[+]+", run + "z xxy", Match::hit},
      {"braced escape then quantifier", R"((x+x+)+y|\u{2B}+)", run + "z xxy", Match::hit},
      {"look-ahead", "(x+x+)+y(?!q)", run + "z xxy", Match::failed},
      {"atomic group", "(x+x+)+y|(?>q)", run + "z xxy", Match::failed},
      {"possessive quantifier", "(x+x+)+y|q++", run + "z xxy", Match::failed},
      {"possessive brace quantifier", "(x+x+)+y|q{2}+", run + "z xxy", Match::failed},
      {"named back-reference", R"((x+x+)+y|(?<n>q)\k<n>)", run + "z xxy", Match::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    auto compiled = compile_pattern(c.pattern, std::nullopt);
    ASSERT_TRUE(compiled) << compiled.error();
    EXPECT_EQ(is_match(*compiled, c.line), c.want);
  }
}

TEST(IsMatch, CatastrophicPatterns) {
  // Forty a's followed by ! make every way of splitting the run fail at $, the exponential case
  // for a backtracking search.
  const std::string line = std::string(40, 'a') + "!";
  struct Case {
    std::string_view name, pattern;
    Match want;
  };
  constexpr Case kCases[] = {
      // No backtracking-only feature: answered exactly, not cut short.
      {"nested plus", "(a+)+$", Match::miss},
      {"nested plus, case-insensitive alternation", "(a|aa)+$", Match::miss},
      // Look-around, back-references, atomic groups and possessive quantifiers need the
      // backtracking engine, which stops at the limit.
      {"nested plus in a look-ahead", "(?=(a+)+$)", Match::failed},
      {"nested plus before a look-behind", "(a+)+(?<!b)$", Match::failed},
      {"nested plus with a back-reference", "(a+)+\\1$", Match::failed},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto compiled = compile_pattern(c.pattern, std::nullopt);
    ASSERT_TRUE(compiled) << compiled.error();
    EXPECT_EQ(is_match(*compiled, line), c.want);
  }
  // Without the !, the same plain pattern matches, which shows that the miss above is a real
  // answer.
  auto plain = compile_pattern("(a+)+$", std::nullopt);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(is_match(*plain, std::string(40, 'a')), Match::hit);
}

// Appends whole units until the text reaches size, so it can overshoot. For example, the 12-byte
// "const [tab, " needs 83,334 units, 1,000,008 bytes, to pass one million; reserve covers one
// extra unit.
std::string repeated(std::string_view unit, size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) text += unit;
  return text;
}

// Lines of a megabyte on which a search from every start position would rescan the rest of the
// line, and long lines where RE2 and PCRE2 read a construct differently. Each is answered in
// bounded time: exactly where a linear-time engine may judge or the step budget suffices, and
// `failed`, never a silent miss, where it does not.
TEST(IsMatch, LongLinesAreAnsweredInBoundedTime) {
  constexpr size_t kMegabyte = 1'000'000;
  constexpr std::string_view kRgb = R"(\b(?:rgba?|hsla?)\((?![^)]*var\())";
  constexpr std::string_view kUrlState =
      R"(const \[\s*(?:activeTab|currentTab|tab|page|pageIndex|filters?|sort(?:By)?)\b[^\]]*\]\s*=\s*useState)";
  const std::string pad(5000, 'x');
  struct Case {
    std::string_view name, pattern;
    std::optional<std::string> flags;
    std::string line;
    Match want;
  };
  // In the first case the only real match, rgb(1,2,3), sits after a megabyte of openers, and each
  // opener rescans to the single ) at the end and sees var(. The search runs out and must report
  // failed, not miss. The kUrlState cases scan [^\]]* across the whole line and are still answered
  // exactly.
  const Case cases[] = {
      {"look-ahead rescanning from every rgb(", kRgb, std::nullopt, repeated("rgb(", kMegabyte) + "var(rgb(1,2,3)",
       Match::failed},
      {"look-ahead, match at the start", kRgb, std::nullopt, "rgb(1,2,3) " + repeated("rgb(", kMegabyte), Match::hit},
      {"look-ahead, no candidate anywhere", kRgb, std::nullopt, repeated("rgx(", kMegabyte), Match::miss},
      {"class scan, never closed", kUrlState, std::nullopt, repeated("const [tab, ", kMegabyte), Match::miss},
      {"class scan, closed at the end", kUrlState, std::nullopt,
       repeated("const [tab, ", kMegabyte) + "] = useState(0)", Match::hit},
      {"plain pattern answered by the linear engine", "(x+x+)+y", std::nullopt, repeated("x", kMegabyte) + "z xxy",
       Match::hit},
      {"Unicode word boundary decides: é is a letter", R"(as any\b)", std::nullopt, pad + "as anyé", Match::miss},
      {"Unicode word boundary holds", R"(as any\b)", std::nullopt, pad + "as any;", Match::hit},
      {"case folding: long s", "lorem ipsum", "i", pad + "LOREM IPſUM", Match::hit},
      {"case folding: Kelvin sign", "kv", "i", pad + "\u212Av", Match::hit},
      {"PCRE2's $ before a final line feed", "abc$", std::nullopt, pad + "abc\n", Match::hit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    auto compiled = compile_pattern(c.pattern, c.flags);
    ASSERT_TRUE(compiled) << compiled.error();
    EXPECT_EQ(is_match(*compiled, c.line), c.want);
    // is_match_utf8 is held to the same expected answer as is_match on every case.
    EXPECT_EQ(is_match_utf8(*compiled, c.line), c.want);
  }
}

}  // namespace
}  // namespace tidewall::regex

/*
 * Checks the JavaScript and TypeScript span tokenizer by drawing each byte of a text as the letter
 * of its kind and comparing whole pictures, with the jsx flag turning element parsing on. The
 * picture helper also checks that spans come out sorted, non-overlapping and non-empty, and that
 * kind_at agrees with the span list byte by byte, so every table case tests both answers at once.
 * Further tests check that the tokenizer finds its way back to code after tricky constructs, that
 * overlapping returns the spans touching a range, that unclosed constructs run to the end, and
 * that only .tsx and .jsx paths count as possibly holding JSX.
 */
#include "gate/js_spans.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tidewall::gate {
namespace {

// One letter per byte: c code, / comment, s literal text. Shown that way, a wrong span reads at a
// glance in a failed expectation.
std::string picture(std::string_view text, bool jsx) {
  JsSpans spans = js_spans(text, jsx);
  // Every byte starts as code, so bytes outside any span read as code and only bytes inside a span
  // are overwritten below.
  std::string out(text.size(), 'c');
  size_t last_end = 0;
  for (const Span& span : spans.spans()) {
    // last_end holds the previous span's end, so a span may begin exactly where the last one ended
    // but never before it.
    EXPECT_LE(last_end, span.begin) << "spans overlap or come out of order";
    EXPECT_LT(span.begin, span.end) << "empty span";
    last_end = span.end;
    for (size_t i = span.begin; i < span.end; ++i) out[i] = span.kind == SpanKind::comment ? '/' : 's';
  }
  // kind_at answers from the same spans.
  for (size_t i = 0; i < text.size(); ++i) {
    // Any kind other than code or comment maps to 's', the same way the span loop above does.
    char want = spans.kind_at(i) == SpanKind::code ? 'c' : spans.kind_at(i) == SpanKind::comment ? '/' : 's';
    EXPECT_EQ(out[i], want) << "at " << i;
  }
  return out;
}

TEST(JsSpanKinds, TellCodeCommentsAndLiteralsApart) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view want;
    bool jsx = false;
  };
  // Each want is written as one run per kind, and adjacent string literals join into a single
  // picture of the text's length.
  const Case cases[] = {
      {"line comment", "a // b", "cc////"},
      {"slashes inside a string are no comment", "x = 'a//b'",
       "cccc"
       "ssssss"},
      {"escaped quote stays in the string", R"(s = "a\"b" + c)",
       "cccc"
       "ssssss"
       "cccc"},
      {"block comment spans lines", "a /* b\nc */ d",
       "cc"
       "/////////"
       "cc"},
      {"division after a name", "a / b / c", "ccccccccc"},
      {"regex after an operator", "x = /as any/g.test(y)",
       "cccc"
       "sssssssss"
       "cccccccc"},
      {"regex literal holding a quote and a slash in a class", "r = /'[/]\"/; s",
       "cccc"
       "sssssss"
       "ccc"},
      {"regex after return", "return /a'b/",
       "ccccccc"
       "sssss"},
      {"division after a name and a comment", "a /* c */ / b",
       "cc"
       "///////"
       "cccc"},
      {"regex after an operator and a comment", "= /* c */ /b/",
       "cc"
       "///////"
       "c"
       "sss"},
      {"template with a placeholder", "t = `a${b}c`",
       "cccc"
       "ss"
       "cccc"
       "ss"},
      {"nested templates", "`a${`b${c}`}d`",
       "ss"
       "cc"
       "ss"
       "cccc"
       "s"
       "c"
       "ss"},
      {"string inside a placeholder", "`${'x'}`",
       "s"
       "cc"
       "sss"
       "c"
       "s"},
      {"braces inside a placeholder", "`${ {a:1}.a }x`",
       "s"
       "cc"
       "cccccccccc"
       "ss"},
      {"template spans lines", "`a\nb` + c",
       "sssss"
       "cccc"},
      {"comment markers inside a template", "`// no`", "sssssss"},
      {"jsx text", "<p>has any</p>",
       "ccc"
       "sssssss"
       "cccc",
       true},
      {"jsx attribute string and expression", "<a b=\"x\" c={d}>t</a>",
       "ccccc"
       "sss"
       "ccccccc"
       "s"
       "cccc",
       true},
      {"jsx nested element and self-closing tag", "<a><b/>t</a>",
       "cccccc"
       "c"
       "s"
       "cccc",
       true},
      {"jsx after return and code after it", "return <i>x</i>; y",
       "cccccccccc"
       "s"
       "ccccccc",
       true},
      {"comparison is no element", "a < b && c > d", "cccccccccccccc", true},
      {"type assertion in a .ts file", "<any>x", "cccccc"},
      {"generic call in a .tsx file", "f<T>(x)", "ccccccc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(picture(c.text, c.jsx), c.want) << c.text;
  }
}

// A tokenizer that lost its place in one construct would misjudge everything after it: each text
// ends with code that must be read as code.
TEST(JsSpanKinds, FindTheirWayBackToCode) {
  const std::string_view texts[] = {
      "const a = `x${`y${'}'}`}`; code",
      "const r = /[/*]/; code",
      "/* a\n * b */ code",
      "const s = 'unterminated\ncode",
      "x = <div>{items.map((i) => <li key={i}>{i}</li>)}</div>; code",
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(text);
    // jsx is on for every text so that the element case is read as JSX; only the last four bytes,
    // the word code, are checked.
    std::string kinds = picture(text, true);
    EXPECT_EQ(kinds.substr(kinds.size() - 4), "cccc");
  }
}

TEST(JsSpans, OverlappingGivesTheSpansOfARange) {
  JsSpans spans = js_spans("a /*x*/ 'b' c // d", false);
  ASSERT_EQ(spans.spans().size(), 3u);
  // The spans here are [2,7), [8,11) and [14,18); the range [0,2) stops where the comment begins
  // and finds nothing, so ranges are half-open.
  EXPECT_EQ(spans.overlapping(0, 2).size(), 0u);
  EXPECT_EQ(spans.overlapping(0, 3).size(), 1u);
  // Byte 6 is the comment's last byte and byte 8 opens the string, so [6,9) touches both.
  EXPECT_EQ(spans.overlapping(6, 9).size(), 2u);
  EXPECT_EQ(spans.overlapping(11, 13).size(), 0u);
  // An end past the text's length is accepted and still finds the line comment at [14,18).
  EXPECT_EQ(spans.overlapping(13, 40).size(), 1u);
}

TEST(JsSpanKinds, AnUnclosedConstructRunsToTheEnd) {
  EXPECT_EQ(picture("a /* b", false), "cc////");
  // The backtick and a are literal text, while ${ and the unclosed b stay code to the end.
  EXPECT_EQ(picture("`a${b", false), "ssccc");
  EXPECT_EQ(picture("", false), "");
}

TEST(MayHoldJsx, OnlyJsxExtensions) {
  EXPECT_TRUE(may_hold_jsx("src/a.tsx"));
  EXPECT_TRUE(may_hold_jsx("a.jsx"));
  EXPECT_FALSE(may_hold_jsx("a.ts"));
  EXPECT_FALSE(may_hold_jsx("a.tsx.bak"));
}

}  // namespace
}  // namespace tidewall::gate

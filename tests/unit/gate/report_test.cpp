/*
 * Checks the gate's text report by building findings with make, printing them into a sink, and
 * comparing exact bytes or searching the output for expected pieces. The staged-report test pins
 * the whole output: banner, finding lines, summary and absorbed-count line. Through CountingSink
 * it also checks that a report goes out in one write. Other tests pin the file-scope banner and
 * advice, the order of groups and findings, which severity earns the red tag, and the masking of
 * credential-like text in the printed message, which leaves the stored finding untouched. The last
 * test checks that the warning and clean lines take one write each.
 */
#include "gate/report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tidewall::gate {
namespace {

using model::ScanScope;
using model::Violation;
using model::Violations;

// Colour sequences spelled out here rather than shared with the module, so a wrong byte in the
// module shows up as a difference.
const std::string R = "\x1b[0m";
const std::string B = "\x1b[1m";
const std::string D = "\x1b[2m";
const std::string RED = "\x1b[31m";
const std::string YEL = "\x1b[33m";

// Fills every field the report prints, with a fixed category, snippet and resolution, so that a
// test varies only the engine, file, line, rule, severity and message.
Violation make(std::string engine, std::string file, uint32_t line, std::string rule = "r",
               std::string severity = "high", std::string message = "m") {
  Violation v;
  v.ruleId = std::move(rule);
  v.severity = std::move(severity);
  v.category = "convention";
  v.file = std::move(file);
  v.snippet = "snippet";
  v.message = std::move(message);
  v.resolution = "fix it";
  v.engine = std::move(engine);
  v.line = line;
  return v;
}

// Collects the whole output of one print_report call into a string, for tests that search the text
// instead of counting writes.
std::string report(const Violations& violations, ScanScope scope, size_t absorbed) {
  util::StringSink sink;
  print_report(sink, violations, scope, absorbed);
  return sink.text();
}

// Counts the sink's write calls, so "one write" is checked rather than assumed.
class CountingSink final : public util::Sink {
 public:
  // Returning true reports each write as succeeded, and text keeps the bytes in order, so the
  // count and the content are checked together.
  bool write(std::string_view bytes) override {
    ++writes;
    text.append(bytes);
    return true;
  }
  int writes = 0;
  std::string text;
};

TEST(PrintReport, StagedReportBytesWithColours) {
  Violation as_any = make("regex", "src/a.ts", 3, "as-any-cast", "high", "const x = foo as any;");
  as_any.resolution = "Use a precise type or a discriminated narrowing.";
  Violation stub = make("regex", "src/b.ts", 12, "no-stubs-placeholder", "critical", "// placeholder for now");
  stub.resolution = "Implement the real behavior now; remove the placeholder.";

  CountingSink sink;
  // Given out of order: the report sorts by file.
  print_report(sink, {stub, as_any}, ScanScope::staged, 3);

  const std::string want =
      "\n" + B + RED + "╔═ TIDEWALL ═════════════════════════════════════════╗" + R + "\n" + B + RED +
      "║ VIOLATIONS IN STAGED FILES — COMMIT BLOCKED         ║" + R + "\n" + B + RED +
      "╚═════════════════════════════════════════════════════╝" + R + "\n" + "\n" + B + "── regex ──" + R + "\n" + B +
      YEL + "[HIGH]" + R + " " + B + "as-any-cast" + R + " " + D + "src/a.ts:3" + R + "\n" + "  " + D + "×" + R +
      " const x = foo as any;\n" + "  " + B + "✓" + R + " Use a precise type or a discriminated narrowing.\n" + "\n" +
      B + RED + "[CRITICAL]" + R + " " + B + "no-stubs-placeholder" + R + " " + D + "src/b.ts:12" + R + "\n" + "  " +
      D + "×" + R + " // placeholder for now\n" + "  " + B + "✓" + R +
      " Implement the real behavior now; remove the placeholder.\n" + "\n" + B +
      "2 violation(s) in 2 file(s). Fix → retry commit." + R + "\n" + D +
      "3 pre-existing (baselined) violation(s) ignored." + R + "\n" +
      "False positive? NEVER edit suppressions.json yourself — ask the user via AskUserQuestion.\n" + "\n";
  EXPECT_EQ(sink.text, want);
  // Everything from the opening blank line to the closing one must arrive in a single write call.
  EXPECT_EQ(sink.writes, 1);
}

TEST(PrintReport, FileScopeBannerAdviceAndNoAbsorbedLine) {
  // Two findings in one file give "2 violation(s) in 1 file(s)", so files are counted as distinct
  // paths, and an absorbed count of 0 drops the pre-existing line.
  std::string text = report({make("ast", "src/a.ts", 1), make("ast", "src/a.ts", 9)}, ScanScope::file, 0);
  EXPECT_NE(text.find(B + RED + "║ TIDEWALL — VIOLATIONS IN EDITED FILE               ║" + R + "\n"),
            std::string::npos);
  EXPECT_EQ(text.find("STAGED"), std::string::npos);
  EXPECT_NE(text.find(B + "2 violation(s) in 1 file(s). Fix now while context is hot." + R + "\n"), std::string::npos);
  EXPECT_EQ(text.find("pre-existing"), std::string::npos);
}

TEST(PrintReport, GroupsByEngineInByteOrderWithEmptyEngineAsRegex) {
  // Sorted by engine, then file, then line (numerically); ties keep their input order.
  Violations input = {
      make("regex", "src/z.ts", 1, "regex-z"),     make("", "src/a.ts", 10, "empty-engine-a10"),
      make("checker:tsc", "src/b.ts", 2, "tsc-b"), make("ast", "src/b.ts", 1, "ast-b"),
      make("regex", "src/a.ts", 9, "regex-a9"),    make("ast", "src/a.ts", 5, "ast-a5-first"),
      make("ast", "src/a.ts", 5, "ast-a5-second"),
  };
  std::string text = report(input, ScanScope::staged, 0);

  // The order of engines is ast, then checker:tsc, then regex, by bytes. Inside regex, the empty
  // engine's src/a.ts:10 falls after src/a.ts:9 because lines compare as numbers. The two ast-a5
  // findings keep their input order.
  const std::vector<std::string> want_order = {"── ast ──",         "ast-a5-first", "ast-a5-second", "ast-b",
                                               "── checker:tsc ──", "tsc-b",        "── regex ──",   "regex-a9",
                                               "empty-engine-a10",  "regex-z"};
  // at moves past each piece once it is found, so the pieces must appear in this order and not
  // merely somewhere in the text.
  size_t at = 0;
  for (const std::string& piece : want_order) {
    SCOPED_TRACE(piece);
    size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos);
    at = found + piece.size();
  }
  // The empty engine joins the "regex" group instead of opening a header of its own.
  EXPECT_EQ(text.find("── regex ──"), text.rfind("── regex ──"));
  // A header built from the empty engine would show two spaces between the dashes.
  EXPECT_EQ(text.find("──  ──"), std::string::npos);
  // Seven findings across src/a.ts, src/b.ts and src/z.ts count as three distinct files.
  EXPECT_NE(text.find("7 violation(s) in 3 file(s)."), std::string::npos);
}

TEST(PrintReport, OnlyExactCriticalIsRed) {
  struct Case {
    std::string_view severity;
    std::string tag;
  };
  // Only the exact lower-case critical is red. Other spellings still print upper-cased, but in the
  // same colour as the other severities.
  const Case cases[] = {
      {"critical", B + RED + "[CRITICAL]" + R}, {"Critical", B + YEL + "[CRITICAL]" + R},
      {"CRITICAL", B + YEL + "[CRITICAL]" + R}, {"medium", B + YEL + "[MEDIUM]" + R},
      {"low", B + YEL + "[LOW]" + R},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.severity);
    std::string text = report({make("regex", "a.ts", 1, "rule", std::string(c.severity))}, ScanScope::staged, 0);
    EXPECT_NE(text.find(c.tag + " " + B + "rule" + R), std::string::npos) << text;
  }
}

TEST(PrintReport, LiveSecretsAreMaskedInTheMessage) {
  const std::string key24 = "abcdefghijklmnopqrstuvwx";
  const std::string google = "AIza" + std::string(35, 'x') + "_-9";
  struct Case {
    std::string name, message, shown;
  };
  // Masking keeps the recognised prefix and puts four asterisks in place of the run after it. A
  // short run ending at a quote, or a prefix with nothing after it, is left as written, but a run
  // cut off at the end of the message is still masked. In a connection URL, only the text between
  // the colon and the @ is replaced.
  const Case cases[] = {
      {"secret key", "const key = \"sk_live_" + key24 + "\";", "const key = \"sk_live_****\";"},
      {"publishable key", "pk = 'pk_live_12345678'", "pk = 'pk_live_****'"},
      {"webhook secret", "whsec_ABCDEFGH1 and more", "whsec_**** and more"},
      {"google key with dash and underscore", "k=" + google + ";", "k=AIza****;"},
      {"two keys on one line", "sk_live_" + key24 + " pk_live_" + key24, "sk_live_**** pk_live_****"},
      {"key inside a longer word", "xsk_live_" + key24, "xsk_live_****"},
      {"key cut short by the message limit", "const stripeSecretKey = \"sk_live_abc",
       "const stripeSecretKey = \"sk_live_****"},
      {"google key cut short", "const g = AIzaSyA1", "const g = AIza****"},
      {"short run before a quote is not a key", "sk_live_abc\" is a test", "sk_live_abc\" is a test"},
      {"bare prefix at the end", "prefix sk_live_", "prefix sk_live_"},
      {"test keys are credentials too", "sk_test_" + key24, "sk_test_****"},
      {"password in a connection url", "url = 'postgres://app:" + key24 + "@db/app'",
       "url = 'postgres://app:****@db/app'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Violations violations = {make("regex", "src/pay.ts", 4, "live-secret-literal", "critical", c.message)};
    std::string text = report(violations, ScanScope::staged, 0);
    EXPECT_NE(text.find("×" + R + " " + c.shown + "\n"), std::string::npos) << text;
    // Printing never rewrites the stored finding: its fingerprint depends on the message.
    EXPECT_EQ(violations[0].message, c.message);
  }
}

TEST(PrintReport, KeysAreMaskedWhicheverRuleShowsTheLine) {
  // An `as any` on the line of a live key must not print the key the secret rule would mask.
  const std::string message = "const k = \"sk_live_abcdefghijkl\" as any;";
  std::string text = report({make("regex", "a.ts", 1, "as-any-cast", "high", message)}, ScanScope::staged, 0);
  // Masking applies to the printed message of any rule, not only the rule about secrets.
  EXPECT_EQ(text.find("abcdefghijkl"), std::string::npos) << text;
  EXPECT_NE(text.find("const k = \"sk_live_****\" as any;\n"), std::string::npos) << text;
}

TEST(PrintWarningAndClean, ExactLines) {
  CountingSink sink;
  print_warning(sink, "ast-grep not found — AST rules skipped");
  print_clean(sink, 4);
  EXPECT_EQ(sink.text,
            "⚠ TIDEWALL: ast-grep not found — AST rules skipped\n"
            "TIDEWALL: clean (4 pre-existing baselined violation(s) ignored)\n");
  // print_warning and print_clean each emit their line in one write.
  EXPECT_EQ(sink.writes, 2);
}

}  // namespace
}  // namespace tidewall::gate

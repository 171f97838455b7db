/*
 * Checks that line_hash fingerprints a finding from its engine, rule, file, message and trimmed
 * snippet, and leaves out the fields that may differ between runs. Known values pin the exact
 * 16-hex-digit output. A table of single-field edits shows which edits move the fingerprint. A
 * replacement path passed as the second argument takes the place of the file.
 */
#include "ratchet/fingerprint.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tidewall::ratchet {
namespace {

// Fixes rule, file, engine, severity and resolution, so each test varies only the message, snippet
// or line it passes in.
model::Violation finding(std::string message, std::string snippet, uint32_t line = 7) {
  model::Violation v;
  v.ruleId = "no-console";
  v.severity = "high";
  v.file = "src/a.ts";
  v.message = std::move(message);
  v.snippet = std::move(snippet);
  v.resolution = "remove it";
  v.engine = "regex";
  v.line = line;
  return v;
}

// The expected values were computed outside the program, for example
//   printf '%s' 'regex|no-console|src/a.ts|console.log(#)|console.log(42);' | sha256sum | cut -c1-16
TEST(LineHash, KnownValues) {
  EXPECT_EQ(line_hash(finding("console.log(42)", "  console.log(42);  ")), "e3b85eac6ef7d6c1");
  EXPECT_EQ(line_hash(model::Violation{}), "45ca31c3315a5978");  // "||||"

  model::Violation tsc;
  tsc.engine = "checker:tsc";
  tsc.ruleId = "tsc-2322";
  tsc.file = "src/b.ts";
  // The digit run 2322 in the message becomes # while the rule id tsc-2322 keeps its digits, and
  // the hash uses the replacement path instead of src/b.ts.
  tsc.message = "Type 'number' is not assignable to type 'string' (2322)";
  // "checker:tsc|tsc-2322|src/old.ts|Type 'number' is not assignable to type 'string' (#)|"
  EXPECT_EQ(line_hash(tsc, std::string("src/old.ts")), "11e65a4a741938d3");
}

TEST(LineHash, WhatChangesTheFingerprint) {
  const model::Violation base = finding("const gap = 24px", "  const gap = 24px;");
  struct Case {
    std::string_view name;
    model::Violation other;
    bool same;
  };
  // Copies base and applies one edit, so each case differs from base only in the fields its lambda
  // touches.
  auto with = [&](auto change) {
    model::Violation v = base;
    change(v);
    return v;
  };
  // The cases marked true show several things: line, severity, resolution and category are not
  // hashed, the snippet is trimmed of ASCII and Unicode white space, and each ASCII digit run in
  // the message collapses to one placeholder, so 24 and 32 agree. The false cases show that an
  // emptied run, non-ASCII digits and digits inside the snippet are hashed as written.
  const Case cases[] = {
      {"line number", with([](auto& v) { v.line = 99; }), true},
      {"indentation and trailing spaces", with([](auto& v) { v.snippet = "\tconst gap = 24px;   \r"; }), true},
      {"Unicode white space around the line", with([](auto& v) { v.snippet = "\u00a0const gap = 24px;\u3000"; }), true},
      {"number inside the message", with([](auto& v) { v.message = "const gap = 32px"; }), true},
      {"severity, resolution and category", with([](auto& v) {
         v.severity = "low";
         v.resolution = "other";
         v.category = "convention";
       }),
       true},
      {"number inside the line", with([](auto& v) { v.snippet = "const gap = 32px;"; }), false},
      {"digit run collapses, digit removal does not", with([](auto& v) { v.message = "const gap = px"; }), false},
      {"non-ASCII digits stay", with([](auto& v) { v.message = "const gap = ٢٤px"; }), false},
      {"character inside the line", with([](auto& v) { v.snippet = "const gap = 24pt;"; }), false},
      {"file", with([](auto& v) { v.file = "src/b.ts"; }), false},
      {"rule", with([](auto& v) { v.ruleId = "other"; }), false},
      {"engine", with([](auto& v) { v.engine = "ast"; }), false},
  };
  const std::string want = line_hash(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_hash(c.other) == want, c.same);
  }
}

TEST(LineHash, ReplacementPathStandsInForTheFile) {
  model::Violation old_place = finding("x", "x");
  model::Violation moved = old_place;
  moved.file = "src/renamed.ts";
  EXPECT_NE(line_hash(moved), line_hash(old_place));
  // A renamed file gets its old fingerprint back only when the old path is passed as the
  // replacement.
  EXPECT_EQ(line_hash(moved, std::string("src/a.ts")), line_hash(old_place));
}

TEST(LineHash, AlwaysSixteenLowercaseHexDigits) {
  // The inputs include an empty string, non-ASCII letters, digits and the | separator, and none of
  // them may change the length or alphabet of the output.
  for (const char* message : {"", "A", "ÄÖÜ 123", "a|b|c"}) {
    std::string hash = line_hash(finding(message, message));
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
  }
}

}  // namespace
}  // namespace tidewall::ratchet

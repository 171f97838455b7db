/*
 * Tests two text helpers that checkers use when building violations. source_line fetches one line
 * of a file under a root, and truncate_message shortens a message by characters, not bytes. Every
 * way of failing to fetch a line gives an empty string, not an error.
 */
#include "checkers/source_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/temp_repo.hpp"
#include "util/text.hpp"

namespace tidewall::checkers {
namespace {

using testing::TempDir;

TEST(SourceLine, ReturnsTheLineAsWrittenWithoutItsEnding) {
  TempDir dir;
  // a.ts uses CRLF endings and has no final newline. bad.ts holds bytes the case list calls
  // invalid UTF-8 on its second line.
  dir.write("src/a.ts", "first\r\n  second  \r\nthird");
  dir.write("src/b.ts", "only\n");
  dir.write("src/bad.ts", "ok\n\xff\xfe\n");
  struct Case {
    std::string_view name;
    std::string_view file;
    uint32_t line;
    std::string_view want;
  };
  // Lines are numbered from 1. A line before 1 or past the end gives "". So does any line of an
  // invalid UTF-8 file, even a valid first line, and so does any line of a missing file.
  constexpr Case kCases[] = {
      {"carriage return dropped", "src/a.ts", 1, "first"},
      {"spaces kept", "src/a.ts", 2, "  second  "},
      {"unterminated last line", "src/a.ts", 3, "third"},
      {"past the end", "src/a.ts", 4, ""},
      {"line zero", "src/a.ts", 0, ""},
      {"final line feed starts no line", "src/b.ts", 2, ""},
      {"invalid UTF-8 file", "src/bad.ts", 1, ""},
      {"missing file", "src/none.ts", 1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(source_line(dir.str(), c.file, c.line), c.want);
  }
}

TEST(TruncateMessage, KeepsNinetyWholeCharacters) {
  std::string text;
  // Builds 91 copies of a character that takes more than one byte in UTF-8, so a cut made by byte
  // count could split a character.
  for (int i = 0; i < 91; ++i) text += "é";
  std::string cut = truncate_message(text);
  // Validity plus a count of exactly 90 shows the cut falls between characters, not inside one;
  // text within the limit passes through unchanged.
  EXPECT_TRUE(util::is_valid_utf8(cut));
  EXPECT_EQ(util::char_count(cut), 90u);
  EXPECT_EQ(truncate_message("short"), "short");
}

}  // namespace
}  // namespace tidewall::checkers

// The per-file text measures of the audit.
#include "audit/measures.hpp"

#include <gtest/gtest.h>

#include "regex/regex.hpp"

namespace tidewall::audit {
namespace {

// A line counts when it holds anything but white space, including the Unicode spaces U+00A0 and
// U+3000. Markers are the whole word "function" and each "=>". The third code line holds two
// arrows, which brings the total to 4.
TEST(CountLocAndFunctions, CountsNonBlankLinesAndFunctionMarkers) {
  struct Case {
    std::string_view name, text;
    size_t loc, fns;
  };
  const Case cases[] = {
      {"empty text", "", 0, 0},
      {"final line feed adds no line", "a\nb\n", 2, 0},
      {"last line without line feed counts", "a\nb", 2, 0},
      {"blank and white-space lines", "a\n\n   \n\t\r\nb\r\n", 2, 0},
      {"unicode white space is blank", "\u00a0\u3000\n", 0, 0},
      {"function keyword and arrows", "function f() {}\nconst g = () => 1;\nconst h = async () => { return x => x; };",
       3, 4},
      {"keyword inside a longer word", "const functional = 1;\nmyfunction();\nfunction_x();", 3, 0},
      {"several markers on one line", "a(function () {}, () => 1, function named() {})", 1, 3},
      {"arrow without spaces", "x=>x", 1, 1},
      {"non-ASCII letter ends the word", "éfunction()", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocAndFunctions counts = count_loc_and_functions(c.text);
    EXPECT_EQ(counts.loc, c.loc);
    EXPECT_EQ(counts.fns, c.fns);
  }
}

// The first root in list order that equals the path, or is a directory prefix of it, decides the
// area. The area is the root plus the next directory, or root/(root) for a file directly in the
// root.
TEST(AreaOf, FirstMatchingRootAndItsFirstDirectory) {
  struct Case {
    std::string_view name, path;
    std::vector<std::string> roots;
    std::optional<std::string> area;
  };
  const Case cases[] = {
      {"nested file", "src/lib/util/a.ts", {"src"}, "src/lib"},
      {"file directly in the root", "src/main.ts", {"src"}, "src/(root)"},
      {"outside every root", "test/a.ts", {"src"}, std::nullopt},
      {"prefix of a longer directory name", "srcx/a/b.ts", {"src"}, std::nullopt},
      {"path equal to the root", "src", {"src"}, "src/(root)"},
      {"first root in configuration order wins", "src/lib/a.ts", {"src", "src/lib"}, "src/lib"},
      {"nested root listed first", "src/lib/x/a.ts", {"src/lib", "src"}, "src/lib/x"},
      {"second root", "packages/ui/button.tsx", {"src", "packages"}, "packages/ui"},
      {"directory with a space", "src/my dir/a.ts", {"src"}, "src/my dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(area_of(c.path, c.roots), c.area);
  }
}

// Declarations count only at the start of a line, and an "export" before the keyword marks them
// exported. A barrel is a file whose code lines are all "export … from" lines. Comment and blank
// lines are skipped, including lines opening with " * ".
TEST(FileShape, DeclarationsAndBarrels) {
  struct Case {
    std::string_view name, text;
    size_t decls, exported;
    bool barrel;
  };
  const Case cases[] = {
      {"six exported declarations",
       "export const a = 1;\nexport function b() {}\nexport class C {}\nexport type D = 1;\nexport interface E {}\n"
       "export enum F {}\n",
       6, 6, false},
      {"mixed declarations", "const a = 1;\nlet b = 2;\nvar c;\nasync function d() {}\nexport   type E = 1;\n", 5, 1,
       false},
      {"indented declarations do not count", "  const a = 1;\n\texport const b = 2;\n", 0, 0, false},
      {"keyword needs a word boundary", "constant = 1;\nexports.a = 1;\nexport default x;\n", 0, 0, false},
      {"barrel with comments and blank lines",
       "// re-exports\nexport * from './a';\n\n/* more */\n * note\nexport { b, c } from './b';\n", 0, 0, true},
      {"barrel lines may be indented", "  export * from './a';\r\n", 0, 0, true},
      {"one code line that is no re-export", "export * from './a';\nconst x = 1;\n", 1, 0, false},
      {"export list without from", "export { a };\n", 0, 0, false},
      {"empty file", "", 0, 0, false},
      {"comments only", "// nothing\n/* here */\n", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeclarationCount count = count_declarations(c.text);
    EXPECT_EQ(count.decls, c.decls);
    EXPECT_EQ(count.exported, c.exported);
    EXPECT_EQ(is_barrel(c.text), c.barrel);
  }
}

// Most lines are decided without the declaration expression; each line, ASCII or not, must get the
// expression's own answer. Lines are built from starts, keywords and what follows them.
TEST(CountDeclarations, EveryLineAnsweredAsTheExpressionAnswers) {
  // The expression is the reference that count_declarations must agree with on every combination
  // built below.
  auto expression =
      regex::Regex::compile(R"(^(export\s+)?(const|let|var|function|async function|class|type|interface|enum)\b)");
  ASSERT_TRUE(expression);
  const std::string_view starts[] = {"",          "export ",      "export",        "export\t\v\f\r ", "exports ",  " ",
                                     "\texport ", "export\u00a0", "export \u00a0", "Export ",         "export  \n"};
  const std::string_view keywords[] = {"const",           "let",   "var",  "function",  "async function",
                                       "async  function", "class", "type", "interface", "enum",
                                       "Const",           "con",   "",     "export",    "default"};
  const std::string_view follows[] = {"",   " x = 1;", "x", "_", "1",      "$",      "(",    "\r",
                                      "\v", "\0",      "-", ".", "\u00a0", "\u03bb", "\xff", "\u00e9"};
  for (std::string_view start : starts) {
    for (std::string_view keyword : keywords) {
      for (std::string_view follow : follows) {
        std::string line = std::string(start) + std::string(keyword) + std::string(follow);
        // count_declarations splits text into lines, while the expression sees one string. A line
        // feed would make the two count different lines, so such combinations are skipped.
        if (line.find('\n') != std::string::npos) continue;
        SCOPED_TRACE(line);
        auto groups = expression->captures(line);
        DeclarationCount count = count_declarations(line);
        EXPECT_EQ(count.decls, groups ? 1u : 0u);
        // A line is exported exactly when the first group, the "export" prefix, was captured and
        // is not empty.
        EXPECT_EQ(count.exported, groups && groups->size() > 1 && !(*groups)[1].empty() ? 1u : 0u);
      }
    }
  }
}

// The folder is everything before the last slash, and a path with no slash has the empty folder.
TEST(FolderOf, TheFolderAFileLiesIn) {
  EXPECT_EQ(folder_of("packages/x/src/a.ts"), "packages/x/src");
  EXPECT_EQ(folder_of("a.ts"), "");
}

}  // namespace
}  // namespace tidewall::audit

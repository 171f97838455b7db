#include "enumerate/glob.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewall::enumerate {
namespace {

struct Case {
  std::string_view name, glob, path;
  bool want;
};

constexpr Case kCases[] = {
    {"test glob at top level", "**/*.test.*", "a.test.ts", true},
    {"test glob at depth", "**/*.test.*", "src/x/a.test.tsx", true},
    {"dot in glob is literal", "**/*.test.*", "src/atest.ts", false},
    {"stories at any depth", "**/*.stories.*", "src/ui/Button.stories.tsx", true},
    {"stories at top level", "**/*.stories.*", "Button.stories.tsx", true},
    {"directory glob below root", "**/tokens/**", "ui/tokens/x/y.css", true},
    {"directory glob at root", "**/tokens/**", "tokens/a.css", true},
    {"directory glob needs whole name", "**/tokens/**", "ui/mytokens/a.css", false},
    {"file glob at root", "**/tokens.css", "tokens.css", true},
    {"file glob in folder", "**/tokens.css", "ui/tokens.css", true},
    {"file glob needs whole name", "**/tokens.css", "ui/mytokens.css", false},
    {"single star stays in one folder", "*.md", "docs/README.md", false},
    {"single star at top level", "*.md", "README.md", true},
    {"prefix with double star", "src/**", "src/a/b.ts", true},
    {"prefix needs whole component", "src/**", "srcx/a.ts", false},
    {"plus is literal", "a+b.ts", "a+b.ts", true},
    {"plus does not repeat", "a+b.ts", "aab.ts", false},
    {"brackets are literal", "[ab].ts", "a.ts", false},
    {"brackets match themselves", "[ab].ts", "[ab].ts", true},
    {"braces and bar are literal", "{a|b}.ts", "{a|b}.ts", true},
    {"parentheses and dollar are literal", "(x)$.ts", "(x)$.ts", true},
    {"backslash is literal", "a\\b.ts", "a\\b.ts", true},
    {"whole path must match", "a.ts", "src/a.ts", false},
    {"trailing line feed is not the end", "a.ts", "a.ts\n", false},
    {"comparison is case-sensitive", "*.TS", "a.ts", false},
    {"non-ASCII path", "**/*.ts", "src/ünï/é.ts", true},
    // PCRE2's interpreter takes "^\\z" to match here, its JIT rightly does not: a path that is
    // not UTF-8 is always answered by the JIT.
    {"an empty glob and a path that is not UTF-8", "", "\xff\xff*a.ts", false},
};

TEST(MatchesAnyGlob, Table) {
  GlobCache cache;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> globs{std::string(c.glob)};
    EXPECT_EQ(matches_any_glob(c.path, globs), c.want);
    // The cached form must answer the same every time: interpreted for a glob's first uses,
    // compiled to machine code after them.
    for (int use = 0; use < 100; ++use) ASSERT_EQ(cache.matches_any(c.path, globs), c.want) << "use " << use;
  }
}

TEST(MatchesAnyGlob, ListSemantics) {
  EXPECT_FALSE(matches_any_glob("a.ts", {}));
  EXPECT_TRUE(matches_any_glob("docs/a.md", {"*.ts", "**/*.md"}));
  EXPECT_FALSE(matches_any_glob("docs/a.md", {"*.ts", "*.md"}));
}

TEST(MatchesAnyGlob, GlobThatDoesNotCompileMatchesNothing) {
  // Invalid UTF-8 cannot be compiled in Unicode mode; the next glob of the list still counts.
  const std::string broken = "\xff*";
  GlobCache cache;
  EXPECT_FALSE(matches_any_glob("a.md", {broken}));
  EXPECT_FALSE(cache.matches_any("a.md", {broken}));
  EXPECT_TRUE(matches_any_glob("a.md", {broken, "*.md"}));
  EXPECT_TRUE(cache.matches_any("a.md", {broken, "*.md"}));
}

TEST(GlobToRegex, DoubleStarForms) {
  EXPECT_EQ(glob_to_regex("**/tokens/**"), R"(^(?:.*/)?tokens/.*\z)");
  EXPECT_EQ(glob_to_regex("src/*.{ts}"), R"(^src/[^/]*\.\{ts\}\z)");
}

}  // namespace
}  // namespace tidewall::enumerate

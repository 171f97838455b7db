// Which files are tests, and which sources have one, across the layouts projects use.
#include "audit/test_files.hpp"

#include <gtest/gtest.h>

namespace tidewall::audit {
namespace {

TEST(IsTestPath, NamesAndFolders) {
  struct Case {
    std::string_view path;
    bool test;
  };
  const Case cases[] = {
      {"src/a.test.ts", true},     {"src/a.test.tsx", true},  {"src/a.spec.ts", true},      {"src/a.spec.js", true},
      {"test/cart/a.ts", true},    {"tests/a.ts", true},      {"src/__tests__/a.ts", true}, {"src/a.ts", false},
      {"src/testing/a.ts", false}, {"src/latest.ts", false},  {"src/contest/a.ts", false},  {"src/.test.ts", true},
      {"src/spec.ts", false},      {"src/a.tests.ts", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_test_path(c.path), c.test);
  }
}

TEST(TestIndex, SiblingsTestFoldersAndMirroredTrees) {
  TestIndex index({
      "src/a.ts",
      "src/a.test.tsx",             // beside the source, .tsx test for a .ts file
      "src/b.spec.ts",              // .spec beside
      "src/cart/__tests__/c.ts",    // a __tests__ folder without a .test name
      "test/cart/d.test.ts",        // mirrored below test/, the root's own folder dropped
      "tests/src/lib/e.spec.ts",    // mirrored whole below tests/
      "packages/x/test/f.test.ts",  // a package's own test folder
      "test/price/g.test.ts",       // a mirror of another folder
      "test/h.test.ts",             // a flat test folder
      "src/page.test.ts",           // the test of an .astro page
  });
  struct Case {
    std::string_view source;
    bool tested;
  };
  const Case cases[] = {
      {"src/a.ts", true},       {"src/b.ts", true},         {"src/cart/c.ts", true},
      {"src/cart/d.ts", true},  {"src/lib/e.ts", true},     {"packages/x/src/f.ts", true},
      {"src/cart/g.ts", false}, {"src/deep/er/h.ts", true}, {"src/page.astro", true},
      {"src/none.ts", false},   {"lib/cart/c.ts", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(index.has_test(c.source), c.tested);
  }
}

}  // namespace
}  // namespace tidewall::audit

/*
 * Tests enumerate_files over temporary directories and git repositories in the file, staged and
 * full scan scopes, and checks is_test_file against the regular expression it must agree with.
 * Every test builds its configuration with make_config. In the file scope, one given path becomes
 * the repository-relative list the scope yields. That list is empty when the path leaves the
 * repository, misses the roots, lacks a listed extension, names a .test.ts(x) file or does not
 * exist as a file. The staged scope follows git's index and the full scope walks the roots.
 */
#include "enumerate/file_list.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "regex/regex.hpp"
#include "support/environment.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::enumerate {
namespace {

using testing::kEnv;

namespace fs = std::filesystem;
using model::ScanScope;
using Paths = std::vector<std::string>;

// Removes a directory tree when the scope ends. The error_code overload keeps the destructor from
// throwing when removal fails.
struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Each root gets the absolute directory repo_root + "/" + root in rootDirs, so the two lists stay
// parallel whatever roots the caller passes. Only .ts, .tsx and .js count, and node_modules and
// tests are skipped names.
config::ResolvedConfig make_config(const std::string& repo_root, std::vector<std::string> roots = {"src"}) {
  config::ResolvedConfig config;
  config.repoRoot = repo_root;
  config.roots = std::move(roots);
  for (const std::string& root : config.roots) config.rootDirs.push_back(repo_root + "/" + root);
  config.exts = {".ts", ".tsx", ".js"};
  config.skipDirs = {"node_modules", "tests"};
  return config;
}

TEST(EnumerateFiles, FileScope) {
  testing::TempRepo repo;
  testing::TempDir outside;
  outside.write("secret.ts", "x");
  repo.write("src/app/a.ts", "x");
  repo.write("src/a.test.ts", "x");
  repo.write("src/a.test.js", "x");
  repo.write("src/a.spec.ts", "x");
  repo.write("src/b.TS", "x");
  repo.write("src/.ts", "x");
  repo.write("src/readme.md", "x");
  repo.write("lib/x.ts", "x");
  // A directory whose name carries a listed extension, so the file scope must check the entry's
  // kind and not only its name.
  fs::create_directories(repo.path() / "src/dir.ts");
  // Three links: one to a file outside the repository, one to a file inside it, and one to a whole
  // folder outside it. Of these, only the link inside is expected to be listed.
  fs::create_symlink(outside.path() / "secret.ts", repo.path() / "src/escape.ts");
  fs::create_symlink(repo.path() / "src/app/a.ts", repo.path() / "src/inner.ts");
  fs::create_symlink(outside.path(), repo.path() / "src/out");

  // A directory whose name starts with the repository's name: a prefix test on text would
  // take it for the inside, and src/a.ts exists in the repository too.
  const std::string sibling = repo.str() + "x";
  // Declared before the sibling is created, so the tree is removed even when an assertion ends the
  // test early.
  RemoveOnExit sibling_guard{sibling};
  fs::create_directories(sibling + "/src");
  std::ofstream(sibling + "/src/a.ts") << "x";
  repo.write("src/a.ts", "x");

  struct Case {
    std::string name, file;
    Paths want;
  };
  const Case cases[] = {
      {"relative path", "src/app/a.ts", {"src/app/a.ts"}},
      {"backslashes", "src\\app\\a.ts", {"src/app/a.ts"}},
      {"absolute inside", repo.str() + "/src/app/a.ts", {"src/app/a.ts"}},
      {"absolute outside", outside.str() + "/secret.ts", {}},
      {"absolute in a sibling sharing the prefix", sibling + "/src/a.ts", {}},
      {"missing file", "src/missing.ts", {}},
      {"directory", "src/dir.ts", {}},
      {"test file", "src/a.test.ts", {}},
      {"js test file is listed", "src/a.test.js", {"src/a.test.js"}},
      {"a dotted name other than .test is listed", "src/a.spec.ts", {"src/a.spec.ts"}},
      {"extension is case-sensitive", "src/b.TS", {}},
      {"dot file has no extension", "src/.ts", {}},
      {"extension not listed", "src/readme.md", {}},
      {"outside the roots", "lib/x.ts", {}},
      {"leading ./ is dropped", "./src/app/a.ts", {"src/app/a.ts"}},
      {"dot segments are dropped", "src/./app//a.ts", {"src/app/a.ts"}},
      {"parent segment resolved against the text", "src/a/../app/a.ts", {"src/app/a.ts"}},
      {"absolute through a link to the checkout", outside.str() + "/checkout/src/app/a.ts", {"src/app/a.ts"}},
      {"absolute with dot segments", repo.str() + "/./src/app/../app/a.ts", {"src/app/a.ts"}},
      {"parent segment out of the repository",
       "src/../../" + fs::path(outside.str()).filename().string() + "/secret.ts",
       {}},
      {"absolute with parent segment", repo.str() + "/src/../../secret.ts", {}},
      {"link to a file outside", "src/escape.ts", {}},
      {"file below a linked folder outside", "src/out/secret.ts", {}},
      {"link to a file inside", "src/inner.ts", {"src/inner.ts"}},
      {"a name holding a backslash is that file", "src/we\\ird.ts", {"src/we\\ird.ts"}},
      {"a backslash name, absolute", repo.str() + "/src/we\\ird.ts", {"src/we\\ird.ts"}},
      {"through a linked folder inside the repository", "alias/a.ts", {"src/app/a.ts"}},
      {"through a linked folder, absolute", repo.str() + "/alias/a.ts", {"src/app/a.ts"}},
      {"a linked folder whose real place is outside the roots", "src/lib/x.ts", {}},
  };
  // These entries are made after the case table is built. The table only names them as text, and
  // each exists before the loop calls enumerate_files.
  repo.write("src/we\\ird.ts", "x");
  fs::create_directory_symlink(repo.path() / "src/app", repo.path() / "alias");
  fs::create_directory_symlink(repo.path() / "lib", repo.path() / "src/lib");
  // An agent's working directory is often a linked path to the checkout, while git reports the
  // real one.
  fs::create_directory_symlink(repo.path(), outside.path() / "checkout");
  // Only src is a root, so lib/x.ts, and src/lib/x.ts whose real place is lib, both fall outside
  // the roots.
  config::ResolvedConfig config = make_config(repo.str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(enumerate_files(config, kEnv, ScanScope::file, c.file), c.want);
  }
  // With no file given, the file scope lists nothing rather than failing.
  EXPECT_EQ(enumerate_files(config, kEnv, ScanScope::file, std::nullopt), Paths{});
}

TEST(EnumerateFiles, StagedScopeKeepsGitOrderAndDeletions) {
  testing::TempRepo repo;
  // Content of its own, so git does not pair the deletion with an added file as a rename.
  repo.write_and_stage("src/gone.ts", "export const gone = 1;\n");
  repo.commit();
  repo.git({"rm", "-q", "src/gone.ts"});
  repo.write_and_stage("src/z.ts", "x");
  repo.write_and_stage("src/a.ts", "x");
  repo.write_and_stage("src/b.test.ts", "x");
  repo.write_and_stage("src/d.md", "x");
  repo.write_and_stage("lib/c.ts", "x");
  repo.write_and_stage("src/ünï code.ts", "x");
  repo.write("src/unstaged.ts", "x");

  config::ResolvedConfig config = make_config(repo.str());
  // The deletion stays listed, while the .test.ts, .md and lib/ files are dropped and the unstaged
  // file never appears. The non-ASCII name comes back as raw text and not quoted, placed after
  // src/z.ts.
  EXPECT_EQ(enumerate_files(config, kEnv, ScanScope::staged, std::nullopt),
            (Paths{"src/a.ts", "src/gone.ts", "src/z.ts", "src/ünï code.ts"}));
}

TEST(EnumerateFiles, StagedScopeOutsideGitIsEmpty) {
  testing::TempDir dir;
  dir.write("src/a.ts", "x");
  // A directory with no git repository gives an empty list rather than an error.
  EXPECT_EQ(enumerate_files(make_config(dir.str()), kEnv, ScanScope::staged, std::nullopt), Paths{});
}

TEST(EnumerateFiles, FullScopeWalksRootsSorted) {
  testing::TempRepo repo;
  repo.write("src/b.tsx", "x");
  repo.write("src/a.ts", "x");
  repo.write("src/c.test.ts", "x");
  repo.write("src/d.spec.ts", "x");
  repo.write("src/e.md", "x");
  repo.write("src/node_modules/pkg/x.ts", "x");
  repo.write("src/lib/f.ts", "x");
  repo.write("src/lib/tests/g.ts", "x");
  repo.write("lib/other.ts", "x");
  repo.write("tests/t.ts", "x");
  fs::create_symlink(repo.path() / "src/a.ts", repo.path() / "src/link.ts");
  fs::create_symlink(repo.path() / "src/lib", repo.path() / "src/linkdir");
  // A loop through a link would never end if links were followed.
  fs::create_symlink(repo.path() / "src", repo.path() / "src/lib/loop");

  // Overlapping roots list a file twice; a skipped root and a missing root list nothing.
  config::ResolvedConfig config = make_config(repo.str(), {"src/lib", "src", "tests", "missing"});
  // The list is sorted, and src/lib/f.ts appears twice because the roots src/lib and src overlap.
  // The links link.ts, linkdir and loop are not listed. tests is a skipped name even as a root,
  // missing does not exist, and d.spec.ts stays because only .test names are excluded.
  EXPECT_EQ(enumerate_files(config, kEnv, ScanScope::full, std::nullopt),
            (Paths{"src/a.ts", "src/b.tsx", "src/d.spec.ts", "src/lib/f.ts", "src/lib/f.ts"}));
}

TEST(EnumerateFiles, FullScopeEntersARootThatIsALink) {
  testing::TempRepo repo;
  repo.write("real/x.ts", "x");
  fs::create_symlink(repo.path() / "real", repo.path() / "app");
  // A root that is itself a link is entered, and its files are named under the root as written
  // (app/x.ts), not under the target real.
  EXPECT_EQ(enumerate_files(make_config(repo.str(), {"app"}), kEnv, ScanScope::full, std::nullopt), Paths{"app/x.ts"});
}

// The test-file rule is the pattern "\.test\.(ts|tsx)$" on the plain expression engine; the check
// must answer as that pattern does, line-feed and UTF-8 corners included.
TEST(IsTestFile, AnswersAsTheTestFilePattern) {
  struct Case {
    std::string_view path;
    bool want;
  };
  // Corners of the pattern: one trailing line feed still matches, because $ also matches before a
  // final newline, but two line feeds do not. A byte that is not UTF-8 before .test.ts still
  // matches, and the empty path does not.
  constexpr Case kCases[] = {
      {"src/a.test.ts", true},    {"src/a.test.tsx", true},   {"src/a.test.js", false},
      {"src/a.spec.ts", false},   {"src/test.ts", false},     {"src/a.test.ts.bak", false},
      {"src/a.test.ts\n", true},  {"src/a.test.tsx\n", true}, {"src/a.test.ts\n\n", false},
      {"src/aXtestXts", false},   {".test.ts", true},         {"src/a.test.TS", false},
      {"src/\xff.test.ts", true}, {"src/a.test.t\ns", false}, {"", false},
  };
  auto pattern = regex::Regex::compile(R"(\.test\.(ts|tsx)$)");
  ASSERT_TRUE(pattern);
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.path)));
    EXPECT_EQ(is_test_file(c.path), c.want);
    // Both answers are checked for every case, so is_test_file and the compiled pattern cannot
    // drift apart.
    EXPECT_EQ(pattern->search(c.path), c.want);
  }
}

}  // namespace
}  // namespace tidewall::enumerate

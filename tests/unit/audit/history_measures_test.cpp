// Co-change coupling and knowledge concentration from commit facts.
#include "audit/history_measures.hpp"

#include <gtest/gtest.h>

namespace tidewall::audit {
namespace {

const std::vector<std::string> kRoots = {"src"};

// `n` commits touching exactly `files`.
void add_commits(std::vector<HistoryCommit>& commits, int n, std::vector<std::string> files,
                 std::string author = "Ann") {
  // Every commit shares hash "h" and time 0. The shared=5 expectations below therefore show that
  // entries are counted, not distinct hashes.
  for (int i = 0; i < n; ++i) commits.push_back({.hash = "h", .time = 0, .author = author, .files = files});
}

// Every path the commits name, as if none had been deleted.
std::unordered_set<std::string> tree_of(const std::vector<HistoryCommit>& commits) {
  std::unordered_set<std::string> tree;
  // Deletions are not modelled, so every path named stays in the tree passed to coupling_pairs.
  for (const HistoryCommit& commit : commits) tree.insert(commit.files.begin(), commit.files.end());
  return tree;
}

std::vector<std::string> coupling_lines(const std::vector<HistoryCommit>& commits,
                                        const std::vector<std::string>& roots = kRoots) {
  std::vector<std::string> lines;
  std::vector<CouplingPair> pairs = coupling_pairs(commits, roots, tree_of(commits));
  // Pairs are numbered from 1 in the order coupling_pairs returns them.
  for (size_t i = 0; i < pairs.size(); ++i) lines.push_back(coupling_line(i + 1, pairs[i]));
  return lines;
}

// A pair is reported only with at least 5 shared commits and a ratio of at least 0.7. Commits of
// more than 20 files are ignored. The two files must lie in different folders, and both must lie
// under a root.
TEST(CouplingPairs, ThresholdsAndAreas) {
  struct Case {
    std::string_view name;
    std::vector<HistoryCommit> commits;
    std::vector<std::string> lines;
  };
  std::vector<HistoryCommit> five_of_six;
  add_commits(five_of_six, 5, {"src/cart/a.ts", "src/price/b.ts"});
  add_commits(five_of_six, 1, {"src/cart/a.ts"});
  std::vector<HistoryCommit> same_area;
  add_commits(same_area, 5, {"src/cart/a.ts", "src/cart/b.ts"});
  std::vector<HistoryCommit> four_shared;
  add_commits(four_shared, 4, {"src/cart/a.ts", "src/price/b.ts"});
  // a changed 5+3 = 8 times and b 5+3 = 8 times. The smaller count is 8, and 5/8 falls below 0.7.
  std::vector<HistoryCommit> weak;  // 5 shared of 8 changes: 0.625
  add_commits(weak, 5, {"src/cart/a.ts", "src/price/b.ts"});
  add_commits(weak, 3, {"src/cart/a.ts", "src/price/c.ts"});
  add_commits(weak, 3, {"src/price/b.ts", "src/price/c.ts"});
  std::vector<HistoryCommit> too_wide;
  // The other files lie outside the roots, so only a and b could pair.
  std::vector<std::string> wide = {"src/cart/a.ts", "src/price/b.ts"};
  for (int i = 0; i < 19; ++i) wide.push_back("other/f" + std::to_string(i) + ".ts");
  // Each commit names 2 + 19 = 21 files, one over the limit.
  add_commits(too_wide, 6, wide);
  std::vector<HistoryCommit> twenty;
  // The first 20 paths are a, b and 18 outside files, so these commits stay at the limit and
  // count.
  std::vector<std::string> at_limit(wide.begin(), wide.begin() + 20);
  add_commits(twenty, 5, at_limit);
  std::vector<HistoryCommit> spaces;
  add_commits(spaces, 5, {"src/my cart/a.ts", "src/price/b.ts"});
  std::vector<HistoryCommit> outside;
  add_commits(outside, 5, {"lib/a.ts", "src/price/b.ts"});
  std::vector<HistoryCommit> repeats;  // a path listed twice in one commit counts once
  add_commits(repeats, 5, {"src/cart/a.ts", "src/price/b.ts", "src/cart/a.ts"});
  std::vector<HistoryCommit> root_files;
  add_commits(root_files, 5, {"src/main.ts", "src/price/b.ts"});
  std::vector<HistoryCommit> deep;  // everything below one first-level folder
  add_commits(deep, 5, {"src/v4/core/cart/a.ts", "src/v4/core/price/b.ts"});
  // src/cart and src/cart/lines share the area src/cart but are different folders, and so they
  // pair.
  std::vector<HistoryCommit> nested;  // a folder and its subfolder are two folders
  add_commits(nested, 5, {"src/cart/a.ts", "src/cart/lines/b.ts"});
  std::vector<HistoryCommit> with_test;  // a test changes with its subject by design
  // The two folders differ, yet the pair is expected to be left out.
  add_commits(with_test, 5, {"src/cart/a.ts", "src/cart/__tests__/a.ts"});

  const Case cases[] = {
      {"b changed only together with a", five_of_six, {"1. src/cart/a.ts ↔ src/price/b.ts  shared=5 ratio=1.00"}},
      {"one folder", same_area, {}},
      {"folders below one first-level folder",
       deep,
       {"1. src/v4/core/cart/a.ts ↔ src/v4/core/price/b.ts  shared=5 ratio=1.00"}},
      {"a folder and its subfolder", nested, {"1. src/cart/a.ts ↔ src/cart/lines/b.ts  shared=5 ratio=1.00"}},
      {"a test and its subject", with_test, {}},
      {"fewer than five shared", four_shared, {}},
      {"ratio below 0.7", weak, {}},
      {"commits of 21 files are dropped", too_wide, {}},
      {"commits of 20 files count", twenty, {"1. src/cart/a.ts ↔ src/price/b.ts  shared=5 ratio=1.00"}},
      {"a path with a space never appears", spaces, {}},
      {"a file outside the roots has no area", outside, {}},
      {"repeated path", repeats, {"1. src/cart/a.ts ↔ src/price/b.ts  shared=5 ratio=1.00"}},
      {"root files form their own area", root_files, {"1. src/main.ts ↔ src/price/b.ts  shared=5 ratio=1.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(coupling_lines(c.commits), c.lines);
  }
}

// The ratio is shared commits over the smaller change count of the two files. Pairs sort by ratio,
// highest first, then by shared count.
TEST(CouplingPairs, RatioUsesTheSmallerCountAndSortsStrongestFirst) {
  std::vector<HistoryCommit> commits;
  // x and y: 5 shared, x changed 6 times, y 5 times: 5/5 = 1.00.
  add_commits(commits, 5, {"src/a/x.ts", "src/b/y.ts"});
  add_commits(commits, 1, {"src/a/x.ts"});
  // p and q: 5 shared, both changed 6 times: 0.83.
  add_commits(commits, 5, {"src/c/p.ts", "src/d/q.ts"});
  add_commits(commits, 1, {"src/c/p.ts"});
  add_commits(commits, 1, {"src/d/q.ts"});
  // m and n: 7 shared of 7: ranks above x and y by its shared count at the same ratio.
  add_commits(commits, 7, {"src/e/m.ts", "src/f/n.ts"});
  std::vector<std::string> want = {
      "1. src/e/m.ts ↔ src/f/n.ts  shared=7 ratio=1.00",
      "2. src/a/x.ts ↔ src/b/y.ts  shared=5 ratio=1.00",
      "3. src/c/p.ts ↔ src/d/q.ts  shared=5 ratio=0.83",
  };
  EXPECT_EQ(coupling_lines(commits), want);

  std::vector<HistoryCommit> many;
  // Each f shares 5 commits with g. g changed 100 times, so the smaller count is each f's own 5,
  // and every ratio is 5/5.
  for (int i = 0; i < 20; ++i) add_commits(many, 5, {"src/a/f" + std::to_string(i) + ".ts", "src/b/g.ts"});
  std::vector<CouplingPair> capped = coupling_pairs(many, kRoots, tree_of(many));
  ASSERT_EQ(capped.size(), kMaxCouplingPairs) << "g changed 100 times, but each f only with g: ratio 1.00";
  // With equal shared counts and ratios, the first pair is f0's, which is both first added and
  // first in byte order.
  EXPECT_EQ(capped.front().a, "src/a/f0.ts");
}

TEST(CouplingPairs, OnlyFilesThatExistAtTheWindowsEnd) {
  std::vector<HistoryCommit> commits;
  // Without the tree check, c would pair with both a and b as well.
  add_commits(commits, 5, {"src/cart/a.ts", "src/price/b.ts", "src/old/c.ts"});
  std::unordered_set<std::string> tree = {"src/cart/a.ts", "src/price/b.ts"};
  std::vector<CouplingPair> pairs = coupling_pairs(commits, kRoots, tree);
  ASSERT_EQ(pairs.size(), 1u) << "src/old/c.ts was deleted";
  EXPECT_EQ(coupling_line(1, pairs[0]), "1. src/cart/a.ts ↔ src/price/b.ts  shared=5 ratio=1.00");
}

// An area gets one name per commit that touched it, in commit order, however many of its files
// that commit changed.
TEST(AuthorsByArea, OneNamePerCommitThatTouchedTheArea) {
  std::vector<HistoryCommit> commits;
  add_commits(commits, 2, {"src/cart/a.ts", "src/cart/b.ts"}, "Ann");  // two files, one commit each
  // Bob's commit touches src/(root) and src/cart, so his name lands in both.
  add_commits(commits, 1, {"src/cart/a.ts", "src/main.ts"}, "Bob");
  add_commits(commits, 1, {"lib/x.ts", "README.md"}, "Cy");
  std::map<std::string, std::vector<std::string>> want = {
      {"src/(root)", {"Bob"}}, {"src/cart", {"Ann", "Ann", "Bob"}}, {"src/gone", {}}};
  EXPECT_EQ(authors_by_area(commits, {"src/(root)", "src/cart", "src/gone"}, kRoots), want);
}

// The owner is the most frequent name, and the share is its count over all names, rounded half up.
// Five commits at 80% are flagged as concentrated, while four at 100% and five at 60% are not.
TEST(AreaOwnership, ShareTotalAndConcentration) {
  struct Case {
    std::string_view name;
    std::vector<std::string> names;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"no commits", {}, std::nullopt},
      {"four of five", {"Ann", "Ann", "Bob", "Ann", "Ann"}, "src/cart: Ann 80% (5 commits)  ⚠ concentrated"},
      {"four of four is too few commits", {"Ann", "Ann", "Ann", "Ann"}, "src/cart: Ann 100% (4 commits)"},
      {"three of five", {"Ann", "Bob", "Ann", "Cy", "Ann"}, "src/cart: Ann 60% (5 commits)"},
      {"one of eight rounds half up",
       {"Ann", "Bob", "Cy", "Di", "Ed", "Flo", "Gus", "Hal"},
       "src/cart: Ann 13% (8 commits)"},
      {"two of three", {"Bob", "Ann", "Bob"}, "src/cart: Bob 67% (3 commits)"},
      {"a tie goes to the name first in byte order", {"bob", "Bob"}, "src/cart: Bob 50% (2 commits)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = area_ownership("src/cart", c.names);
    ASSERT_EQ(owner.has_value(), c.line.has_value());
    if (owner) {
      EXPECT_EQ(ownership_line(*owner), *c.line);
    }
  }
}

// The lib/(root) label appears for the root even with no file directly in lib. test/z.ts lies
// outside the roots. The output is sorted by bytes, not by root order: "(" sorts before letters
// and "B" before "b".
TEST(KnowledgeAreas, FileAreasAndRootLabelsInByteOrder) {
  std::vector<std::string> files = {"lib/x/a.ts", "src/b/c.ts", "src/a.ts", "src/B/d.ts", "test/z.ts"};
  std::vector<std::string> want = {"lib/(root)", "lib/x", "src/(root)", "src/B", "src/b"};
  EXPECT_EQ(knowledge_areas(files, {"src", "lib"}), want);
}

}  // namespace
}  // namespace tidewall::audit

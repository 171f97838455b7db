// Ranking and printing of hotspots.
#include "audit/hotspots.hpp"

#include <gtest/gtest.h>

namespace tidewall::audit {
namespace {

// Makes n copies of line, each ending in a line feed, so the line count is exactly n.
std::string lines_of(size_t n, std::string_view line) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += std::string(line) + "\n";
  return text;
}

// Sets the fields hotspot_line prints directly, so its format can be checked without ranking.
Hotspot hotspot(std::string path, uint32_t churn, size_t loc, double score, double accel, bool untested = false,
                std::optional<int64_t> growth = std::nullopt) {
  Hotspot h;
  h.path = std::move(path);
  h.churn = churn;
  h.loc = loc;
  h.score = score;
  h.accel = accel;
  h.untested = untested;
  h.growth = growth;
  return h;
}

// The score prints whole, rounded half up (2.5 becomes 3), and the acceleration prints to two
// decimals. UNTESTED is added when flagged. "+N loc" is added only when the growth is positive.
TEST(HotspotLine, RoundingAndTags) {
  struct Case {
    std::string_view name;
    Hotspot h;
    std::string_view line;
  };
  const Case cases[] = {
      {"plain", hotspot("src/a.ts", 3, 100, 300, 0), "1. src/a.ts  churn=3 loc=100 score=300 accel=0.00"},
      {"half a point rounds up", hotspot("a", 1, 1, 2.5, 2.0), "1. a  churn=1 loc=1 score=3 accel=2.00"},
      {"large score printed whole", hotspot("a", 1, 1, 123456789012.0, 0.666),
       "1. a  churn=1 loc=1 score=123456789012 accel=0.67"},
      {"acceleration rounds to two decimals", hotspot("a", 1, 1, 1, 1.0 / 3), "1. a  churn=1 loc=1 score=1 accel=0.33"},
      {"untested", hotspot("a", 1, 1, 1, 0, true), "1. a  churn=1 loc=1 score=1 accel=0.00  UNTESTED"},
      {"untested and grown", hotspot("a", 1, 1, 1, 0, true, 40),
       "1. a  churn=1 loc=1 score=1 accel=0.00  UNTESTED  +40 loc"},
      {"grown only", hotspot("a", 1, 1, 1, 0, false, 1), "1. a  churn=1 loc=1 score=1 accel=0.00  +1 loc"},
      {"shrunk file has no tag", hotspot("a", 1, 1, 1, 0, false, -5), "1. a  churn=1 loc=1 score=1 accel=0.00"},
      {"unchanged size has no tag", hotspot("a", 1, 1, 1, 0, false, 0), "1. a  churn=1 loc=1 score=1 accel=0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hotspot_line(1, c.h), c.line);
  }
}

// The score is churn × loc × the marker count, with at least 1 as the factor. Acceleration
// compares the 30-day rate with the window's rate.
TEST(RankHotspots, ScoreAccelerationAndOrder) {
  TestIndex tests({"src/b.test.ts"});
  std::map<std::string, std::string> texts = {
      {"src/a.ts", lines_of(100, "x;")},                                        // churn 3, no marker: 300
      {"src/b.ts", lines_of(10, "const f = () => 1;")},                         // churn 9, 10 markers: 900
      {"src/c.ts", lines_of(50, "y;")},                                         // never changed
      {"src/d.ts", lines_of(30, "z;") + "function g() {}\nfunction h() {}\n"},  // churn 5 × 32 × 2 = 320
      {"src/e.ts", lines_of(60, "w;")},                                         // churn 5 × 60 = 300, ties a
  };
  // src/gone.ts has churn but no text, and src/c.ts has text but no churn. Neither is ranked,
  // which leaves four.
  ChurnMap churn = {{"src/a.ts", 3}, {"src/b.ts", 9}, {"src/d.ts", 5}, {"src/e.ts", 5}, {"src/gone.ts", 7}};
  ChurnMap churn30 = {{"src/b.ts", 6}};

  std::vector<Hotspot> ranked = rank_hotspots(texts, churn, churn30, 90, tests);
  ASSERT_EQ(ranked.size(), 4u);
  EXPECT_EQ(ranked[0].path, "src/b.ts");
  EXPECT_EQ(ranked[0].score, 900);
  // b changed 6 times in 30 days, a rate of 0.2 a day. Over 90 days it changed 9 times, 0.1 a day.
  // That makes 0.2 / 0.1 = 2.00.
  EXPECT_EQ(hotspot_line(1, ranked[0]), "1. src/b.ts  churn=9 loc=10 score=900 accel=2.00");
  EXPECT_EQ(ranked[1].path, "src/d.ts");
  EXPECT_EQ(ranked[1].score, 320);
  // Equal scores keep path order.
  EXPECT_EQ(ranked[2].path, "src/a.ts");
  EXPECT_EQ(ranked[3].path, "src/e.ts");
  // a has no test in the index, which holds only src/b.test.ts, so it carries UNTESTED.
  EXPECT_EQ(hotspot_line(3, ranked[2]), "3. src/a.ts  churn=3 loc=100 score=300 accel=0.00  UNTESTED");

  ranked = rank_hotspots(texts, churn, churn30, 0, tests);
  EXPECT_EQ(ranked[0].accel, 0.0) << "a window of 0 days has no rate to compare with";
}

// A .spec. name, a __tests__ folder and a tests folder each mark a test file. Such files are not
// ranked, whatever their churn.
TEST(RankHotspots, TestFilesAreNoHotspots) {
  std::map<std::string, std::string> texts = {
      {"src/a.spec.ts", "x;\n"}, {"src/__tests__/b.ts", "x;\n"}, {"src/c.ts", "x;\n"}, {"src/tests/d.ts", "x;\n"}};
  ChurnMap churn = {{"src/a.spec.ts", 9}, {"src/__tests__/b.ts", 9}, {"src/c.ts", 1}, {"src/tests/d.ts", 9}};
  std::vector<Hotspot> ranked = rank_hotspots(texts, churn, {}, 90, TestIndex({}));
  ASSERT_EQ(ranked.size(), 1u);
  EXPECT_EQ(ranked[0].path, "src/c.ts");
}

TEST(RankHotspots, KeepsTheTenHighest) {
  std::map<std::string, std::string> texts;
  ChurnMap churn;
  for (int i = 0; i < 12; ++i) {
    std::string path = "src/f" + std::to_string(10 + i) + ".ts";
    texts[path] = "x;\n";
    // The files are f10 to f21 with churn 1 to 12. The ten highest run from f21 (12) down to f12
    // (3), and f10 and f11 drop out.
    churn[path] = static_cast<uint32_t>(i + 1);
  }
  std::vector<Hotspot> ranked = rank_hotspots(texts, churn, {}, 90, TestIndex({}));
  ASSERT_EQ(ranked.size(), kMaxHotspots);
  EXPECT_EQ(ranked.front().path, "src/f21.ts");
  EXPECT_EQ(ranked.back().path, "src/f12.ts");
}

}  // namespace
}  // namespace tidewall::audit

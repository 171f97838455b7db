/*
 * Tests the incident statistics code along the path it uses. read_incident_log turns a JSON-lines
 * log into Row values. aggregate groups rows on one dimension, can drop rows older than a since
 * text, and tracks counts and first and last times. render_aggregate prints the result as a text
 * table or as JSON. dashboard builds rule, model and project sections from the same rows, and
 * render_dashboard prints them. Helpers build rows directly, so most tests skip the file.
 */
#include "stats/dashboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_repo.hpp"

namespace tidewall::stats {
namespace {

using testing::TempDir;

// Severity, engine and category are fixed. Time stamp and rule are optional so that a test can
// leave those members missing; model and project default to short texts.
Row row(std::optional<std::string> ts, std::optional<std::string> rule, std::optional<std::string> model = "m",
        std::optional<std::string> project = "p") {
  Row r;
  r.ts = std::move(ts);
  r.ruleId = std::move(rule);
  r.model = std::move(model);
  r.project = std::move(project);
  r.severity = "critical";
  r.engine = "regex";
  r.category = "security";
  return r;
}

// A failed aggregate is recorded as a test failure and yields an empty Aggregate, so the remaining
// cases still run.
Aggregate must_aggregate(const std::vector<Row>& rows, const std::string& by,
                         const std::optional<std::string>& since = std::nullopt) {
  auto view = aggregate(rows, by, since);
  EXPECT_TRUE(view) << view.error();
  return view ? *view : Aggregate{};
}

// Writes the text as a log file in a fresh folder and reads it back, so each call sees only its
// own lines.
std::vector<Row> read_text(std::string_view body) {
  TempDir dir;
  dir.write("stats.jsonl", body);
  return read_incident_log((dir.path() / "stats.jsonl").string());
}

// Each case is one line followed by a newline, so it gives either one row or none. A line is kept
// only when it is a single JSON object whose read members are null or of the right kind. line must
// be a whole number from 0 up to 4294967295, the largest 32-bit unsigned value; one more is
// rejected. Members the reader ignores may hold anything.
TEST(ReadIncidentLog, KeepsOnlyLinesShapedLikeAnIncident) {
  struct Case {
    std::string name, line;
    bool kept;
  };
  const Case cases[] = {
      {"full line", R"({"ts":"2025-03-04T05:06:07.089Z","ruleId":"r","line":3,"mode":"staged","sessionId":null})",
       true},
      {"empty object", "{}", true},
      {"null members count as missing", R"({"ruleId":null,"line":null})", true},
      {"ignored members may be of any kind", R"({"ruleId":"r","sessionId":5,"projectPath":[1],"mode":{}})", true},
      {"line at the 32-bit limit", R"({"line":4294967295})", true},
      {"line beyond 32 bits", R"({"line":4294967296})", false},
      {"negative line", R"({"line":-1})", false},
      {"fractional line", R"({"line":1.5})", false},
      {"line as text", R"({"line":"3"})", false},
      {"rule id as number", R"({"ruleId":7})", false},
      {"model as object", R"({"model":{"name":"x"}})", false},
      {"array", R"(["ruleId"])", false},
      {"bare text", R"("ruleId")", false},
      {"not JSON", "ruleId=r", false},
      {"two documents on one line", "{} {}", false},
      {"cut-off line", R"({"ruleId":"r")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is one line followed by a newline, so it yields either exactly one row or none.
    EXPECT_EQ(read_text(c.line + "\n").size(), c.kept ? 1u : 0u);
  }
}

// Lines that are blank, whitespace only or not JSON are skipped without stopping the read. A CRLF
// ending is accepted, and a last line without a newline is still read.
TEST(ReadIncidentLog, ReadsEveryGoodLineAroundBadOnes) {
  std::vector<Row> rows = read_text(
      "{\"ruleId\":\"a\",\"line\":3,\"file\":\"src/x.ts\"}\n"
      "   \t\n"
      "garbage\n"
      "\n"
      "{\"ruleId\":\"b\",\"ruleId\":\"c\"}\r\n"
      "{\"ruleId\":\"d\"}");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].ruleId, "a");
  EXPECT_EQ(rows[0].line, 3u);
  EXPECT_EQ(rows[0].file, "src/x.ts");
  // The row has no time stamp, so the member stays empty rather than becoming an empty text.
  EXPECT_EQ(rows[0].ts, std::nullopt);
  // A member named twice: the last occurrence counts.
  EXPECT_EQ(rows[1].ruleId, "c");
  EXPECT_EQ(rows[2].ruleId, "d");
}

// Both a missing file and a folder path yield no rows rather than an error.
TEST(ReadIncidentLog, MissingOrUnreadableLogHasNoRows) {
  TempDir dir;
  EXPECT_TRUE(read_incident_log((dir.path() / "absent.jsonl").string()).empty());
  EXPECT_TRUE(read_incident_log(dir.str()).empty());
}

TEST(Aggregate, GroupsOnEachDimension) {
  Row r;
  r.ruleId = "as-any-cast";
  r.model = "opus";
  r.project = "shop";
  r.severity = "high";
  r.engine = "checker:tsc";
  r.category = "";
  struct Case {
    std::string by, key;
  };
  const Case cases[] = {
      {"rule", "as-any-cast"}, {"model", "opus"},         {"project", "shop"},
      {"severity", "high"},    {"engine", "checker:tsc"}, {"category", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.by);
    // Row{} has every member missing, so it falls into the "unknown" group, while an empty
    // category stays its own key.
    Aggregate view = must_aggregate({r, Row{}}, c.by);
    EXPECT_EQ(view.by, c.by);
    EXPECT_EQ(view.total, 2u);
    ASSERT_EQ(view.groups.size(), 2u);
    // The row without the member lands under "unknown"; an empty text stays an empty key.
    std::vector<std::string> keys = {view.groups[0].key, view.groups[1].key};
    // Both lists are sorted so the check does not depend on how groups with equal counts are
    // ordered.
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> want = {c.key, "unknown"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(keys, want);
  }
}

// Groups sort by count, highest first: b-rule has 3, a-rule 2 and Zeta 1. Times are taken only
// from present, non-empty stamps, so b-rule spans its second and third stamps and ignores its
// unstamped row. The overall first and last times come from a-rule.
TEST(Aggregate, CountsSortAndFirstLastSeen) {
  std::vector<Row> rows = {
      row("2025-03-02T00:00:00.000Z", "b-rule"),
      row("2025-03-05T00:00:00.000Z", "a-rule"),
      row(std::nullopt, "b-rule"),
      row("", "Zeta"),
      row("2025-03-01T00:00:00.000Z", "a-rule"),
      row("2025-03-03T00:00:00.000Z", "b-rule"),
  };
  Aggregate view = must_aggregate(rows, "rule");
  EXPECT_EQ(view.total, 6u);
  EXPECT_EQ(view.firstSeen, "2025-03-01T00:00:00.000Z");
  EXPECT_EQ(view.lastSeen, "2025-03-05T00:00:00.000Z");
  ASSERT_EQ(view.groups.size(), 3u);
  EXPECT_EQ(view.groups[0].key, "b-rule");
  EXPECT_EQ(view.groups[0].count, 3u);
  EXPECT_EQ(view.groups[0].firstSeen, "2025-03-02T00:00:00.000Z");
  EXPECT_EQ(view.groups[0].lastSeen, "2025-03-03T00:00:00.000Z");
  EXPECT_EQ(view.groups[1].key, "a-rule");
  EXPECT_EQ(view.groups[1].firstSeen, "2025-03-01T00:00:00.000Z");
  // An empty time stamp widens nothing.
  EXPECT_EQ(view.groups[2].key, "Zeta");
  EXPECT_EQ(view.groups[2].firstSeen, std::nullopt);
  EXPECT_EQ(view.groups[2].lastSeen, std::nullopt);

  // Equal counts: byte order of the keys, so capitals come first.
  Aggregate tied = must_aggregate({row("t", "beta"), row("t", "alpha"), row("t", "Gamma")}, "rule");
  ASSERT_EQ(tied.groups.size(), 3u);
  EXPECT_EQ(tied.groups[0].key, "Gamma");
  EXPECT_EQ(tied.groups[1].key, "alpha");
  EXPECT_EQ(tied.groups[2].key, "beta");
}

// since is compared with each stamp as text, and shorter prefixes sort first. "2025-03-01" is a
// prefix of the midnight stamp, so that row is kept, while "2025-03" still sorts after the
// February stamp. Once since is given, rows with a missing or empty stamp are dropped. Every count
// here is 1, so the keys come out in byte order.
TEST(Aggregate, SinceKeepsRowsAtOrAfterItAndDropsRowsWithoutTime) {
  std::vector<Row> rows = {
      row("2025-02-28T23:59:59.999Z", "old"),
      row("2025-03-01T00:00:00.000Z", "midnight"),
      row("2025-03-09T10:00:00.000Z", "later"),
      row(std::nullopt, "no-time"),
      row("", "empty-time"),
  };
  struct Case {
    std::optional<std::string> since;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {std::nullopt, {"empty-time", "later", "midnight", "no-time", "old"}},
      {"2025", {"later", "midnight", "old"}},
      {"2025-03", {"later", "midnight"}},
      {"2025-03-01", {"later", "midnight"}},
      {"2025-03-01T00:00:00.001Z", {"later"}},
      {"2025-03-09T10", {"later"}},
      {"2026-01-01", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.since.value_or("(none)"));
    Aggregate view = must_aggregate(rows, "rule", c.since);
    EXPECT_EQ(view.total, c.keys.size());
    std::vector<std::string> keys;
    for (const Group& g : view.groups) keys.push_back(g.key);
    EXPECT_EQ(keys, c.keys);
  }
}

// "2025-3-1" has "3" where the stamp has "0", and "2025/03/01" has "/" (0x2F) where the stamp has
// "-" (0x2D), so both sort after the stamp and keep nothing. dashboard must apply the same filter.
TEST(Aggregate, SinceIsComparedAsPlainTextWhateverItsShape) {
  // The log's stamps all start with a digit, so any text starting with a letter sorts after
  // them and keeps nothing, while the empty text keeps every row that has a stamp.
  const std::vector<Row> rows = {row("2025-03-04T00:00:00.000Z", "r"), row(std::nullopt, "r")};
  struct Case {
    std::string since;
    uint32_t total;
  };
  for (const Case& c : {Case{"", 1}, Case{"yesterday", 0}, Case{"2025-3-1", 0}, Case{"2025/03/01", 0},
                        Case{"2025-03-04T00:00:00.000Z", 1}, Case{"2025-03-04T00:00:00.001Z", 0}}) {
    SCOPED_TRACE(c.since);
    Aggregate view = must_aggregate(rows, "rule", c.since);
    EXPECT_EQ(view.total, c.total);
    auto board = dashboard(rows, c.since);
    ASSERT_TRUE(board) << board.error();
    EXPECT_EQ(board->total, c.total);
  }
}

// Totals 123458 from 123456 copies plus two rows. The key column is padded by characters, so the
// seven-character "règle-é" is padded as seven even though it takes more bytes. The key column is
// as wide as "as-any-cast", and the count column is as wide as the six-digit 123456, with "COUNT"
// right-aligned in it. A missing last-seen prints as "—".
TEST(RenderAggregate, TextTablePadsByCharactersAndWidensTheCountColumn) {
  std::vector<Row> rows(123456, row("2025-03-04T05:06:07.089Z", "as-any-cast"));
  rows.push_back(row(std::nullopt, "règle-é"));
  rows.push_back(row(std::nullopt, std::nullopt));
  EXPECT_EQ(render_aggregate(must_aggregate(rows, "rule"), false),
            "123458 incident(s) stopped (last 2025-03-04T05:06:07.089Z)\n"
            "RULE          COUNT  LAST SEEN\n"
            "as-any-cast  123456  2025-03-04T05:06:07.089Z\n"
            "règle-é           1  —\n"
            "unknown           1  —");

  // The label sets the minimum key width; the count column is at least five wide.
  EXPECT_EQ(render_aggregate(must_aggregate({row(std::nullopt, "x")}, "category"), false),
            "1 incident(s) stopped (last —)\n"
            "CATEGORY  COUNT  LAST SEEN\n"
            "security      1  —");
}

// With no rows, text output is a single line with no "(last ...)" part and no table, while JSON
// still has every member.
TEST(RenderAggregate, EmptyLogIsOneLineOrAnEmptyDocument) {
  Aggregate empty = must_aggregate({}, "model");
  EXPECT_EQ(render_aggregate(empty, false), "0 incident(s) stopped");
  EXPECT_EQ(render_aggregate(empty, true),
            "{\n"
            "  \"total\": 0,\n"
            "  \"by\": \"model\",\n"
            "  \"lastSeen\": null,\n"
            "  \"firstSeen\": null,\n"
            "  \"groups\": []\n"
            "}");
  // Rows that fall before --since leave nothing to show either.
  EXPECT_EQ(render_aggregate(must_aggregate({row("2024-01-01", "r")}, "rule", "2025"), false), "0 incident(s) stopped");
}

// Top-level members come in the order total, by, lastSeen, firstSeen, groups, and each group in
// the order key, count, lastSeen, firstSeen, with nulls for missing times.
TEST(RenderAggregate, JsonMembersInFixedOrder) {
  std::vector<Row> rows = {row("2025-03-04T05:06:07.089Z", "r", "opus"), row("2025-03-01T00:00:00.000Z", "r", "opus"),
                           row(std::nullopt, "r", std::nullopt)};
  EXPECT_EQ(render_aggregate(must_aggregate(rows, "model"), true),
            R"({
  "total": 3,
  "by": "model",
  "lastSeen": "2025-03-04T05:06:07.089Z",
  "firstSeen": "2025-03-01T00:00:00.000Z",
  "groups": [
    {
      "key": "opus",
      "count": 2,
      "lastSeen": "2025-03-04T05:06:07.089Z",
      "firstSeen": "2025-03-01T00:00:00.000Z"
    },
    {
      "key": "unknown",
      "count": 1,
      "lastSeen": null,
      "firstSeen": null
    }
  ]
})");
}

// Sections appear in the order rule, model, project, each under a "BY" heading after a blank line,
// and each table sizes its own key column. A since of "2025-03-03" keeps two rows, the stamp
// starting with that text and the later one, and every section then counts those two.
TEST(RenderDashboard, ThreeSectionsInText) {
  std::vector<Row> rows = {
      row("2025-03-04T05:06:07.089Z", "no-stubs-placeholder", "opus", "shop"),
      row("2025-03-02T00:00:00.000Z", "as-any-cast", "opus", "blog"),
      row("2025-03-03T00:00:00.000Z", "as-any-cast", std::nullopt, "shop"),
  };
  auto board = dashboard(rows, std::nullopt);
  ASSERT_TRUE(board) << board.error();
  EXPECT_EQ(render_dashboard(*board, false),
            "3 incident(s) stopped (last 2025-03-04T05:06:07.089Z)\n"
            "\n"
            "BY RULE\n"
            "RULE                  COUNT  LAST SEEN\n"
            "as-any-cast               2  2025-03-03T00:00:00.000Z\n"
            "no-stubs-placeholder      1  2025-03-04T05:06:07.089Z\n"
            "\n"
            "BY MODEL\n"
            "MODEL    COUNT  LAST SEEN\n"
            "opus         2  2025-03-04T05:06:07.089Z\n"
            "unknown      1  2025-03-03T00:00:00.000Z\n"
            "\n"
            "BY PROJECT\n"
            "PROJECT  COUNT  LAST SEEN\n"
            "shop         2  2025-03-04T05:06:07.089Z\n"
            "blog         1  2025-03-02T00:00:00.000Z");

  auto since = dashboard(rows, "2025-03-03");
  ASSERT_TRUE(since) << since.error();
  EXPECT_EQ(since->total, 2u);
  for (const Aggregate& section : since->sections) EXPECT_EQ(section.total, 2u);
}

// An empty dashboard prints one text line, but its JSON still lists all three sections, each
// indented one level deeper.
TEST(RenderDashboard, EmptyLogInTextAndJson) {
  auto board = dashboard({}, std::nullopt);
  ASSERT_TRUE(board) << board.error();
  EXPECT_EQ(render_dashboard(*board, false), "0 incident(s) stopped");
  std::string section_rule = R"(    {
      "total": 0,
      "by": "rule",
      "lastSeen": null,
      "firstSeen": null,
      "groups": []
    })";
  std::string want = R"({
  "total": 0,
  "lastSeen": null,
  "firstSeen": null,
  "sections": [
)" + section_rule + ",\n" +
                     std::string(R"(    {
      "total": 0,
      "by": "model",
      "lastSeen": null,
      "firstSeen": null,
      "groups": []
    },
    {
      "total": 0,
      "by": "project",
      "lastSeen": null,
      "firstSeen": null,
      "groups": []
    }
  ]
})");
  EXPECT_EQ(render_dashboard(*board, true), want);
}

TEST(RenderDashboard, JsonCarriesTheFirstSectionsTimes) {
  // The top-level times must match the first section's, which groups by rule.
  auto board = dashboard({row("2025-03-02T00:00:00.000Z", "r"), row("2025-03-05T00:00:00.000Z", "r")}, std::nullopt);
  ASSERT_TRUE(board) << board.error();
  std::string text = render_dashboard(*board, true);
  EXPECT_TRUE(text.starts_with(R"({
  "total": 2,
  "lastSeen": "2025-03-05T00:00:00.000Z",
  "firstSeen": "2025-03-02T00:00:00.000Z",
  "sections": [
    {
      "total": 2,
      "by": "rule",)"))
      << text;
}

}  // namespace
}  // namespace tidewall::stats

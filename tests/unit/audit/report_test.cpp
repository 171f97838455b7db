// The audit report's header and its text and JSON renderings.
#include "audit/report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "audit/html_page.hpp"
#include "audit/run.hpp"
#include "util/json.hpp"

namespace tidewall::audit {
namespace {

// The project name is the last component of the root. A trailing slash is skipped, and "/", ".."
// and "." fall back to the word project. The lone byte 0xE9 is not valid UTF-8 and is expected to
// come out as U+FFFD.
TEST(AuditHeader, ProjectIsTheLastComponentOfTheRoot) {
  struct Case {
    std::string_view root, header;
  };
  const Case cases[] = {
      {"/home/dev/web", "TIDEWALL AUDIT — web — window 90d"},
      {"/home/dev/web/", "TIDEWALL AUDIT — web — window 90d"},
      {"/", "TIDEWALL AUDIT — project — window 90d"},
      {"/home/dev/..", "TIDEWALL AUDIT — project — window 90d"},
      {"/home/dev/.", "TIDEWALL AUDIT — project — window 90d"},
      {"/srv/caf\xe9", "TIDEWALL AUDIT — caf\uFFFD — window 90d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(audit_header(c.root, 90), c.header);
  }
  // 4294967295 is the largest 32-bit unsigned value, and the window still prints it in full.
  EXPECT_EQ(audit_header("/w", 4294967295u), "TIDEWALL AUDIT — w — window 4294967295d");
}

// Sections keep the given order. The summary defaults to empty, which the text form leaves out and
// the JSON form writes as null.
AuditReport report_of(std::string header, std::vector<std::pair<std::string, std::vector<std::string>>> sections,
                      std::vector<std::string> notices, std::vector<std::string> summary = {}) {
  AuditReport report;
  report.header = std::move(header);
  report.summary = std::move(summary);
  for (auto& [title, lines] : sections) {
    AuditSection section;
    section.title = title;
    section.lines = lines;
    report.sections.push_back(std::move(section));
  }
  report.notices = std::move(notices);
  return report;
}

// Fixture with one filled section, one empty section for the placeholder, one line holding a
// double quote and a non-ASCII arrow, and two notices.
const AuditReport kReport =
    report_of("TIDEWALL AUDIT — web — window 90d",
              {{"Hotspots (churn x size)", {"1. src/app/cart.ts  churn=14 loc=412 score=92288 accel=1.93  UNTESTED"}},
               {"Module shape", {}},
               {"Co-change coupling", {"1. src/a/x.ts ↔ src/b/\"q\".ts  shared=5 ratio=0.83"}}},
              {"module graph skipped (no depcruise config)", "gate effectiveness skipped (no stats.jsonl)"});

TEST(RenderAuditText, SectionsPlaceholderAndNotices) {
  // Each section prints as "== title ==" followed by its lines, or "(nothing to report)" when it
  // has none, then a blank line. Notices follow under "-- skipped --", and the last notice has no
  // newline after it.
  EXPECT_EQ(render_audit_text(kReport),
            "TIDEWALL AUDIT — web — window 90d\n"
            "\n"
            "== Hotspots (churn x size) ==\n"
            "1. src/app/cart.ts  churn=14 loc=412 score=92288 accel=1.93  UNTESTED\n"
            "\n"
            "== Module shape ==\n"
            "(nothing to report)\n"
            "\n"
            "== Co-change coupling ==\n"
            "1. src/a/x.ts ↔ src/b/\"q\".ts  shared=5 ratio=0.83\n"
            "\n"
            "-- skipped --\n"
            "module graph skipped (no depcruise config)\n"
            "gate effectiveness skipped (no stats.jsonl)");

  AuditReport quiet = report_of("H", {{"Module shape", {"barrel: src/i.ts"}}}, {});
  // With no notices there is no skipped block, and the text stops at the newline after the last
  // section line.
  EXPECT_EQ(render_audit_text(quiet), "H\n\n== Module shape ==\nbarrel: src/i.ts\n") << "ends with the empty line";
}

TEST(RenderAuditJson, OneCompactLineInMemberOrder) {
  std::string json = render_audit_json(kReport);
  // Keys come in member order rather than sorted: header, sections, notices, schemaVersion,
  // summary, measures. The quote is escaped while the arrow stays raw UTF-8.
  EXPECT_EQ(
      json,
      R"j({"header":"TIDEWALL AUDIT — web — window 90d","sections":[)j"
      R"j({"title":"Hotspots (churn x size)","lines":)j"
      R"j(["1. src/app/cart.ts  churn=14 loc=412 score=92288 accel=1.93  UNTESTED"]},)j"
      R"j({"title":"Module shape","lines":[]},)j"
      R"j({"title":"Co-change coupling","lines":["1. src/a/x.ts ↔ src/b/\"q\".ts  shared=5 ratio=0.83"]}],)j"
      R"j("notices":["module graph skipped (no depcruise config)","gate effectiveness skipped (no stats.jsonl)"],)j"
      R"j("schemaVersion":1,"summary":null,"measures":{}})j");
  EXPECT_EQ(json.find('\n'), std::string::npos);

  // An empty report still writes every key: empty arrays, a null summary and an empty measures
  // object.
  AuditReport empty = report_of("H", {}, {});
  EXPECT_EQ(render_audit_json(empty),
            R"j({"header":"H","sections":[],"notices":[],"schemaVersion":1,"summary":null,"measures":{}})j");
}

TEST(RenderAuditText, SummaryUnderTheHeaderAndNoEscapeReachesTheTerminal) {
  // The section line carries raw ESC and BEL bytes. The text form must print them as the literal
  // escapes \x1b and \x07, so no control sequence reaches the terminal. The summary line sits
  // right under the header, before the first blank line.
  AuditReport report =
      report_of("H", {{"Knowledge concentration", {"src/app: Ann\x1b]52;c;cm0gLXJm\x07 100% (2 commits)"}}}, {},
                {"commits: 2 by 1 author, 2025-01-01 to 2025-01-02 (merges left out)"});
  EXPECT_EQ(render_audit_text(report),
            "H\ncommits: 2 by 1 author, 2025-01-01 to 2025-01-02 (merges left out)\n\n"
            "== Knowledge concentration ==\n"
            "src/app: Ann\\x1b]52;c;cm0gLXJm\\x07 100% (2 commits)\n");
}

TEST(SummarizeHistory, CommitsAuthorsRangeHeadAndWindow) {
  History history;
  history.available = true;
  history.head = std::string(40, 'a');
  // Commit times are whole days after the epoch and are given out of order (3, 1, 2). The summary
  // must take the earliest and latest times, not the first and last listed, and count two distinct
  // authors across three commits.
  history.commits = {{.hash = "x", .time = 86400 * 3, .author = "Ann", .files = {}},
                     {.hash = "y", .time = 86400 * 1, .author = "Bob", .files = {}},
                     {.hash = "z", .time = 86400 * 2, .author = "Ann", .files = {}}};
  // With days=5 and now at day five, the window starts at now minus 5×86400 seconds, which is the
  // epoch itself. No end is set, so "until" comes out as null in the facts.
  AuditWindow window{.days = 5, .end = {}, .now = 86400 * 5};
  AuditReport report;
  summarize_history(report, history, window);
  std::vector<std::string> want = {"commits: 3 by 2 authors, 1970-01-02 to 1970-01-04 (merges left out)",
                                   "window: 1970-01-01 to 1970-01-06 (5 days), head aaaaaaaaaaaa"};
  EXPECT_EQ(report.summary, want);
  EXPECT_EQ(util::to_compact(report.facts),
            R"j({"commits":3,"authors":2,"firstCommit":"1970-01-02","lastCommit":"1970-01-04",)j"
            R"j("head":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)j"
            R"j("window":{"days":5,"start":"1970-01-01","end":"1970-01-06","until":null}})j");
}

TEST(FailedReport, HeaderAndOneNotice) {
  // A failed report has no sections and one notice with the prefix "audit error: ". An empty
  // message becomes "unknown error".
  AuditReport failed = failed_report("TIDEWALL AUDIT — web — window 90d", "boom");
  EXPECT_EQ(render_audit_text(failed), "TIDEWALL AUDIT — web — window 90d\n\n-- skipped --\naudit error: boom");
  EXPECT_EQ(render_audit_json(failed_report("H", "")),
            R"j({"header":"H","sections":[],"notices":["audit error: unknown error"],)j"
            R"j("schemaVersion":1,"summary":null,"measures":{}})j");
}

// A report built for the text form holds partial figures (the burn-down's ends only): shown as
// JSON or as the page it must say so instead of passing for the whole.
TEST(RenderReport, ATextOnlyReportIsNeverShownAsTheFullFigures) {
  // Detail::text marks partial figures. The text form prints them as usual, but JSON and the HTML
  // page must show the error notice and none of the section titles.
  AuditReport report = kReport;
  report.detail = Detail::text;
  EXPECT_EQ(render_report(report, Format::text), render_audit_text(kReport));
  std::string json = render_report(report, Format::json);
  EXPECT_NE(json.find("audit error: the report was built for the text form only"), std::string::npos) << json;
  EXPECT_EQ(json.find("Hotspots"), std::string::npos) << json;
  std::string page = render_audit_html(report);
  EXPECT_NE(page.find("audit error: the report was built for the text form only"), std::string::npos);
  EXPECT_EQ(page.find("Hotspots"), std::string::npos);
}

}  // namespace
}  // namespace tidewall::audit

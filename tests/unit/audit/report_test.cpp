// The audit report's header and its text and JSON renderings.
#include "audit/report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "audit/run.hpp"

namespace tidewall::audit {
namespace {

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
  EXPECT_EQ(audit_header("/w", 4294967295u), "TIDEWALL AUDIT — w — window 4294967295d");
}

const AuditReport kReport = {
    .header = "TIDEWALL AUDIT — web — window 90d",
    .sections = {{"Hotspots (churn x size)", {"1. src/app/cart.ts  churn=14 loc=412 score=92288 accel=1.93  UNTESTED"}},
                 {"Module shape", {}},
                 {"Co-change coupling", {"1. src/a/x.ts ↔ src/b/\"q\".ts  shared=5 ratio=0.83"}}},
    .notices = {"module graph skipped (no depcruise config)", "gate effectiveness skipped (no stats.jsonl)"},
};

TEST(RenderAuditText, SectionsPlaceholderAndNotices) {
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

  AuditReport quiet{.header = "H", .sections = {{"Module shape", {"barrel: src/i.ts"}}}, .notices = {}};
  EXPECT_EQ(render_audit_text(quiet), "H\n\n== Module shape ==\nbarrel: src/i.ts\n") << "ends with the empty line";
}

TEST(RenderAuditJson, OneCompactLineInMemberOrder) {
  std::string json = render_audit_json(kReport);
  EXPECT_EQ(
      json,
      R"j({"header":"TIDEWALL AUDIT — web — window 90d","sections":[)j"
      R"j({"title":"Hotspots (churn x size)","lines":)j"
      R"j(["1. src/app/cart.ts  churn=14 loc=412 score=92288 accel=1.93  UNTESTED"]},)j"
      R"j({"title":"Module shape","lines":[]},)j"
      R"j({"title":"Co-change coupling","lines":["1. src/a/x.ts ↔ src/b/\"q\".ts  shared=5 ratio=0.83"]}],)j"
      R"j("notices":["module graph skipped (no depcruise config)","gate effectiveness skipped (no stats.jsonl)"]})j");
  EXPECT_EQ(json.find('\n'), std::string::npos);

  AuditReport empty{.header = "H", .sections = {}, .notices = {}};
  EXPECT_EQ(render_audit_json(empty), R"j({"header":"H","sections":[],"notices":[]})j");
}

TEST(FailedReport, HeaderAndOneNotice) {
  AuditReport failed = failed_report("TIDEWALL AUDIT — web — window 90d", "boom");
  EXPECT_EQ(render_audit_text(failed), "TIDEWALL AUDIT — web — window 90d\n\n-- skipped --\naudit error: boom");
  EXPECT_EQ(render_audit_json(failed_report("H", "")),
            R"j({"header":"H","sections":[],"notices":["audit error: unknown error"]})j");
}

}  // namespace
}  // namespace tidewall::audit

// `tidewall audit` on histories laid out the way real projects are: everything below one folder,
// tests in their own folders, people under several spellings, files deleted along the way, a
// baseline written a moment ago, and a last commit older than the window.
#include <fmt/chrono.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "e2e/e2e_support.hpp"
#include "support/dated_commits.hpp"
#include "support/pinned_tools.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"

namespace tidewall::testing {
namespace {

// The lines of one section of a text report, without its title.
std::string section_of(const std::string& out, std::string_view title) {
  // Returns the lines after the "== title ==" heading, up to and including the first newline of
  // the next blank line. "== A ==\nx\ny\n\n== B" gives "x\ny\n". When no blank line follows, the
  // oversized count makes substr take the rest. A missing section returns a marker naming it, so
  // failure output shows what was absent.
  std::string head = "== " + std::string(title) + " ==\n";
  size_t start = out.find(head);
  if (start == std::string::npos) return "<no section " + std::string(title) + ">";
  start += head.size();
  return out.substr(start, out.find("\n\n", start) - start + 1);
}

// git trims control characters only at the ends of a name.
constexpr std::string_view kEscapingAuthor = "Eve\x1b]52;c;ZXZpbA==\x07Lee";

// The history: a committed config, a .mailmap that folds an old address, and a test under tests/.
// Then six commits of four files under src/v4, Bob's change to cart.ts, the deletion of
// legacy/old.ts, and src/tools/x.ts by a name with control characters. The numbers passed to
// commit_at are days before now.
class AuditLayouts : public ::testing::Test {
 protected:
  void SetUp() override {
    const TempRepo& r = g.repo;
    g.write_config("baseline = [\"as-any\"]\n");
    r.stage(".tidewall/config.toml");
    r.write_and_stage(".mailmap", "Ann Lee <ann@example.invalid> <ann.old@example.invalid>\n");
    r.write_and_stage("tests/v4/cart/cart.test.ts", "cart();\n");
    commit_at(r, 70, "Ann Lee", "start");
    // i = 0..5 dates the commits 60, 55, ..., 35 days ago, all inside the default 90-day window.
    for (int i = 0; i < 6; ++i) {
      std::string n = std::to_string(i);
      r.write_and_stage("src/v4/cart/cart.ts", "export function cart() {\n  return " + n + ";\n}\n");
      r.write_and_stage("src/v4/price/price.ts", "export const price = () => " + n + ";\n");
      r.write_and_stage("src/v4/price/__tests__/price.ts", "price(" + n + ");\n");
      r.write_and_stage("src/v4/legacy/old.ts", "export const old = " + n + ";\n");
      // Every other commit is made under the old address that .mailmap folds into Ann Lee.
      ScopedEnv email("GIT_AUTHOR_EMAIL", i % 2 ? "ann.old@example.invalid" : "ann@example.invalid");
      // Odd i commits as "A. Lee" under the old address. Only the .mailmap links it to Ann Lee.
      commit_at(r, 60 - 5 * i, i % 2 ? "A. Lee" : "Ann Lee", "cart and price");
    }
    // Bob's change is the seventh to cart.ts: six loop commits plus this one give churn=7, while
    // price.ts stays at 6.
    write_commit_at(r, "src/v4/cart/cart.ts", "export function cart() {\n  return 9;\n}\n", 20, "Bob");
    // old.ts is deleted in a later commit, so it must not appear among hotspots or coupling pairs.
    r.git({"rm", "-q", "src/v4/legacy/old.ts"});
    commit_at(r, 15, "Ann Lee", "drop the legacy module");
    // x.ts gets a single commit of one line, by the author whose name holds control characters, in
    // its own folder src/tools.
    write_commit_at(r, "src/tools/x.ts", "export const x = 1;\n", 10, kEscapingAuthor);
  }
  GateRepo g;
};

TEST_F(AuditLayouts, TestsCouplingDeletionsAndPeople) {
  BinaryRun run = g.run({"audit", "--config", g.config()});
  EXPECT_EQ(run.status, 0);
  // Tests below tests/ and __tests__/ count, and a test file is no hotspot of production debt.
  std::string hotspots = section_of(run.out, "Hotspots (churn x size)");
  // The trailing space keeps "churn=7" from matching a longer number.
  EXPECT_NE(hotspots.find(". src/v4/cart/cart.ts  churn=7 "), std::string::npos) << hotspots;
  EXPECT_NE(hotspots.find(". src/v4/price/price.ts  churn=6 "), std::string::npos) << hotspots;
  // x.ts is the only file without a test beside it or under tests/, so only it carries UNTESTED.
  EXPECT_NE(hotspots.find(". src/tools/x.ts  churn=1 loc=1 score=1 accel=3.00  UNTESTED\n"), std::string::npos)
      << hotspots;
  // Three lines means cart.ts, price.ts and x.ts only: the __tests__ file and the deleted old.ts
  // are left out. No path has an upper-case U, so counting 'U' counts UNTESTED marks.
  EXPECT_EQ(hotspots.find("__tests__"), std::string::npos) << hotspots;
  EXPECT_EQ(std::count(hotspots.begin(), hotspots.end(), '\n'), 3) << hotspots;
  EXPECT_EQ(std::count(hotspots.begin(), hotspots.end(), 'U'), 1) << "only x.ts is UNTESTED: " << hotspots;

  // Coupling inside one first-level folder, without the deleted file and the test.
  EXPECT_EQ(section_of(run.out, "Co-change coupling"),
            "1. src/v4/cart/cart.ts ↔ src/v4/price/price.ts  shared=6 ratio=1.00\n");

  // One person under two addresses is one author; the escape in a name is shown, not sent.
  EXPECT_EQ(section_of(run.out, "Knowledge concentration"),
            "src/tools: Eve\\x1b]52;c;ZXZpbA==\\x07Lee 100% (1 commits)\n"
            "src/v4: Ann Lee 88% (8 commits)  ⚠ concentrated\n");
  // Checks the whole text output, not only the knowledge section.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no raw escape reaches the terminal";

  BinaryRun json = g.run({"audit", "--json", "--config", g.config()});
  nlohmann::json doc = nlohmann::json::parse(json.out);
  // The parsed JSON value equals the raw name, so the JSON form carries the bytes through JSON
  // escaping instead of the text report's rewriting.
  EXPECT_EQ(doc["measures"]["knowledge"]["areas"][0]["author"], kEscapingAuthor) << "JSON keeps the name, escaped";
  EXPECT_EQ(doc["measures"]["coupling"]["area"], "folder");
  // Three authors: both spellings of Ann Lee count once, then Bob and the author of x.ts.
  EXPECT_EQ(doc["summary"]["authors"], 3) << "Ann Lee, Bob and Eve";
}

// The JSON document against the schema published beside the code, with the real validator.
void expect_valid_audit_json(const std::string& json) {
  // Skips the test when the pinned ajv is missing. Otherwise validates against
  // docs/audit.schema.json under draft 7, with ajv-formats loaded.
  TIDEWALL_REQUIRE_PINNED_TOOLS("ajv");
  std::filesystem::path ajv = std::filesystem::path(TIDEWALL_NODE_BIN) / "ajv";
  TempDir dir;
  dir.write("audit.json", json);
  util::ProcessRequest request;
  request.argv = {ajv.string(),
                  "validate",
                  "--spec=draft7",
                  "-c",
                  "ajv-formats",
                  "-s",
                  std::string(TIDEWALL_SOURCE_DIR) + "/docs/audit.schema.json",
                  "-d",
                  dir.str() + "/audit.json"};
  auto result = util::run_process(request);
  // Only a failure to start ajv stops here. A validation failure shows up as a non-zero exit and
  // prints ajv's output and the document.
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_TRUE(result->succeeded()) << result->out << result->err << json;
}

// Checked on two documents: this repository with a stats file and an empty baseline, and a folder
// with no git history at all.
TEST_F(AuditLayouts, JsonFollowsItsSchema) {
  g.repo.write(".tidewall/stats.jsonl", "{\"ruleId\":\"as-any-cast\"}\n");
  g.repo.write(".tidewall/baseline.json", "{\"entries\":{}}\n");
  BinaryRun run = g.run({"audit", "--json", "--config", g.config()});
  ASSERT_EQ(run.status, 0);
  expect_valid_audit_json(run.out);

  TempDir plain;
  plain.write(".tidewall/config.toml", "baseline = [\"as-any\"]\n");
  // plain is not a git repository, so the document takes its no-history shape.
  BinaryEnv env{g.home.path(), plain.path(), "/usr/local/bin:/usr/bin:/bin", {}};
  BinaryRun no_history = run_tidewall({"audit", "--json", "--config", plain.str() + "/.tidewall/config.toml"}, env);
  ASSERT_EQ(no_history.status, 0);
  expect_valid_audit_json(no_history.out);
}

// Counts non-overlapping matches by resuming the search after each match: "aaaa" holds "aa" twice.
size_t occurrences(const std::string& text, std::string_view what) {
  size_t count = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++count;
  return count;
}

// The page in a real browser: it loads without a console message, its drawings hold one mark per
// file, pair, baseline version and area, and a screenshot lands in the test output folder for a
// person to look at.
TEST_F(AuditLayouts, PageRendersInABrowser) {
  // Skips the test where chromium is not at this fixed path.
  const std::string chromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "chromium not installed (scripts/install-deps.sh)";
  // Builds a baseline of n entries keyed by 16 hex digits, with a comma before every entry but the
  // first.
  auto baseline = [](int n) {
    std::string entries;
    for (int i = 0; i < n; ++i)
      entries += fmt::format("{}\"{:016x}\":{{\"ruleId\":\"r\",\"file\":\"f\"}}", i ? "," : "", i);
    return "{\"entries\":{" + entries + "}}\n";
  };
  // Two committed baseline versions, 12 entries 50 days ago and 7 entries 12 days ago, which
  // become the two trend points counted below.
  write_commit_at(g.repo, ".tidewall/baseline.json", baseline(12), 50, "Ann Lee");
  write_commit_at(g.repo, ".tidewall/baseline.json", baseline(7), 12, "Ann Lee");
  TempDir out;
  // A space, <, & and > in the file name show whether the path survives unchanged into the message
  // and the file system.
  std::string page = out.str() + "/audit <&>.html";
  BinaryRun run = g.run({"audit", "--config", g.config(), "--html", page});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("tidewall: audit page written → " + page + "\n"), std::string::npos) << run.err;
  std::string html = util::read_file(page).value_or("");
  // The page must work without scripts and refer to nothing on the network.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http://"), std::string::npos) << "nothing fetched from the network";
  EXPECT_EQ(html.find("https://"), std::string::npos);
  EXPECT_NE(html.find("Eve\\x1b]52;c;ZXZpbA==\\x07Lee"), std::string::npos) << "the escape shown, not kept";

  std::filesystem::path shots = std::filesystem::path(TIDEWALL_BUILD_DIR) / "test-output";
  std::filesystem::create_directories(shots);
  // The same name percent-encoded for a URL: space %20, < %3C, & %26, > %3E.
  std::string url = "file://" + out.str() + "/audit%20%3C%26%3E.html";
  // Each launch gets a fresh profile folder so the two runs share no browser state. Logging to
  // standard error is what lets the checks below find CONSOLE lines, and the 120-second timeout
  // bounds a hung browser.
  auto browse = [&](std::vector<std::string> extra) {
    TempDir profile;
    util::ProcessRequest request;
    request.argv = {chromium,
                    "--headless",
                    "--no-sandbox",
                    "--disable-gpu",
                    "--disable-quic",
                    "--no-first-run",
                    "--disable-background-networking",
                    "--disable-component-update",
                    "--disable-sync",
                    "--user-data-dir=" + profile.str(),
                    "--enable-logging=stderr",
                    "--v=0",
                    "--window-size=1366,900"};
    request.argv.insert(request.argv.end(), extra.begin(), extra.end());
    request.argv.push_back(url);
    request.timeout = std::chrono::seconds(120);
    return util::run_process(request);
  };
  auto shot = browse({"--screenshot=" + (shots / "audit-page.png").string()});
  ASSERT_TRUE(shot) << shot.error().text();
  EXPECT_TRUE(shot->succeeded()) << shot->err;
  EXPECT_EQ(shot->err.find("CONSOLE"), std::string::npos) << shot->err;
  EXPECT_TRUE(std::filesystem::exists(shots / "audit-page.png"));

  auto dom = browse({"--dump-dom"});
  ASSERT_TRUE(dom) << dom.error().text();
  EXPECT_EQ(dom->err.find("CONSOLE"), std::string::npos) << dom->err;
  const std::string& doc = dom->out;
  // Four drawings. One cell per hotspot file. One edge and two nodes for the single coupled pair.
  // One trend line with a point per baseline version. One bar per knowledge area.
  EXPECT_EQ(occurrences(doc, "<svg "), 4u);
  EXPECT_EQ(occurrences(doc, "class=\"cell\""), 3u) << "cart.ts, price.ts and x.ts on the hotspot map";
  EXPECT_EQ(occurrences(doc, "class=\"edge\""), 1u);
  EXPECT_EQ(occurrences(doc, "class=\"node\""), 2u);
  EXPECT_EQ(occurrences(doc, "class=\"trend\""), 1u);
  EXPECT_EQ(occurrences(doc, "class=\"point\""), 2u) << "two committed versions of the baseline";
  EXPECT_EQ(occurrences(doc, "class=\"bar\""), 2u) << "src/tools and src/v4";
}

// The first two lines are identical and share a fingerprint, and the third differs, so the
// baseline holds 2 entries. Right after writing it the audit counts 2 as well.
TEST(AuditRatchet, NoRegressionRightAfterABaseline) {
  GateRepo g;
  g.write_config("baseline = [\"as-any\"]\n");
  // Two identical lines share one fingerprint: the baseline holds one entry for both.
  g.repo.write_and_stage("src/a.ts", "const x = y as any;\nconst x = y as any;\nconst z = w as any;\n");
  commit_at(g.repo, 2, "Ann", "a");
  ASSERT_EQ(g.run({"baseline", "--config", g.config()}).status, 0);
  BinaryRun run = g.run({"audit", "--config", g.config()});
  // Exact equality: the section holds only these two lines, with no progress or regression line.
  EXPECT_EQ(section_of(run.out, "Ratchet progress + burn-down"),
            "baseline entries: 2\n"
            "current violations (filtered): 2\n");
}

// The last commit is 300 days old, outside the default 90-day window. The audit must say so and
// give that date, not report a repository without history.
TEST(AuditWindowEnd, AnOldHistoryIsNamedAndCanBeReadWithUntil) {
  GateRepo g;
  g.write_config("baseline = [\"as-any\"]\n");
  g.repo.write_and_stage("src/app/a.ts", "export const a = 1;\n");
  commit_at(g.repo, 400, "Ann", "first");
  g.repo.write_and_stage("src/app/a.ts", "export const a = 2;\n");
  commit_at(g.repo, 300, "Ann", "last");
  // The date of the last commit in UTC, in the YYYY-MM-DD form the notice prints.
  std::string last_day = fmt::format("{:%Y-%m-%d}", fmt::gmtime(static_cast<std::time_t>(epoch_days_ago(300))));

  BinaryRun run = g.run({"audit", "--config", g.config()});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("-- skipped --\n"
                         "no commits in the last 90 days (last commit on " +
                         last_day + ") — widen with --since-days\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("no git history"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\ncommits: none in the window\n"), std::string::npos) << run.out;

  // The first 40 characters are the full hash, dropping git's trailing newline.
  std::string head = g.repo.git({"rev-parse", "HEAD"}).substr(0, 40);
  // A full hash, "HEAD" and a date each end the window at the last commit. The window then reaches
  // back to day 390 and holds only the commit from day 300, so churn=1.
  for (const std::string& until : {head, std::string("HEAD"), last_day}) {
    SCOPED_TRACE(until);
    BinaryRun ending = g.run({"audit", "--config", g.config(), "--until", until});
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(section_of(ending.out, "Hotspots (churn x size)"),
              "1. src/app/a.ts  churn=1 loc=1 score=1 accel=3.00  UNTESTED\n");
    // The header echoes --until as given and shows the head as 12 characters.
    EXPECT_NE(ending.out.find(", until " + until + "), head " + head.substr(0, 12) + "\n"), std::string::npos)
        << ending.out;
  }

  // A value that is neither a commit nor a date is a usage error: exit 2, one line on standard
  // error and nothing on standard output.
  BinaryRun bad = g.run({"audit", "--config", g.config(), "--until", "yesterday-ish"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "tidewall: --until must be a commit or a date (YYYY-MM-DD): yesterday-ish\n");
}

}  // namespace
}  // namespace tidewall::testing

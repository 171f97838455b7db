/*
 * Tests record_incidents, which appends one JSON line per blocked violation to a user-wide log
 * under home/.tidewall and to a project log in the configuration directory. The model and session
 * id come from the environment's model value or from a session file, which is found by hashing the
 * real path of the repository root. A stale session file is ignored. Each log is written on its
 * own, and a log that cannot be written produces a returned warning line instead of stopping the
 * other. Project lays out the folders and reads the logs back, and record passes in the clock so
 * time stamps are fixed.
 */
#include "stats/record.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_repo.hpp"
#include "util/sha.hpp"
#include "util/text.hpp"

namespace tidewall::stats {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// 2025-03-04T12:00:00.000Z
constexpr int64_t kNoon = 1741089600000;

// Only rule, file and line vary between calls; the remaining members are fixed so expected log
// lines stay short.
model::Violation make(std::string rule, std::string file, uint32_t line) {
  model::Violation v;
  v.ruleId = std::move(rule);
  v.severity = "critical";
  v.category = "security";
  v.file = std::move(file);
  v.snippet = "const k = 1;";
  v.message = "const k = 1;";
  v.resolution = "fix";
  v.engine = "regex";
  v.line = line;
  return v;
}

// A project whose root and configuration directory live in a temporary folder, and a home
// folder beside them.
struct Project {
  TempDir dir;
  config::ResolvedConfig config;
  std::string home;

  // The repository root is shop, its configuration folder is shop/.tidewall, and home sits beside
  // it, all inside one temporary folder.
  Project() {
    fs::create_directories(dir.path() / "shop" / ".tidewall");
    fs::create_directories(dir.path() / "home");
    config.repoRoot = (dir.path() / "shop").string();
    config.configDir = (dir.path() / "shop" / ".tidewall").string();
    home = (dir.path() / "home").string();
  }
  std::string user_log() const { return dir.read("home/.tidewall/stats.jsonl"); }
  std::string project_log() const { return dir.read("shop/.tidewall/stats.jsonl"); }
  void write_session(std::string_view body) const {
    // The name is the first 16 hex digits of the SHA-256 of the canonical root, so a symlinked
    // root maps to the same session file.
    std::string digest = util::sha256_hex(fs::canonical(config.repoRoot).string()).substr(0, 16);
    dir.write("home/.tidewall/sessions/" + digest + ".json", body);
  }
};

std::vector<nlohmann::json> parse_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  // Each line must parse as JSON, otherwise the parse throws and the test fails.
  for (std::string_view line : util::split_lines(text)) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Records with the model variable and the clock given, the way the command line hands them in.
std::vector<std::string> record(const model::Violations& violations, const config::ResolvedConfig& config,
                                const std::string& home, const std::optional<std::string>& model, int64_t now) {
  // Only home and model are set; the time is passed explicitly so each time stamp is fixed.
  model::Environment env;
  env.home = home;
  env.model = model;
  return record_incidents(violations, config, env, now);
}

// Each line has its keys in sorted order and no spaces, and lines follow the order of the
// violations. With no session file, sessionId is null. project is the last part of the root, while
// projectPath is the root unchanged. mode is "staged". The user log is created fresh, and the
// project log already has one line.
TEST(RecordIncidents, OneCompactSortedLinePerViolationInBothLogs) {
  Project p;
  p.dir.write("shop/.tidewall/stats.jsonl", "{\"earlier\":true}\n");
  model::Violations blocked = {make("live-secret-literal", "src/pay.ts", 4), make("as-any-cast", "src/a.ts", 9),
                               make("as-any-cast", "src/b.ts", 1)};
  blocked[1].category = "";
  blocked[1].engine = "checker:tsc";

  record(blocked, p.config, p.home, "opus-9", kNoon + 89);

  const std::string root = p.config.repoRoot;
  const std::string want =
      R"({"category":"security","engine":"regex","file":"src/pay.ts","line":4,"mode":"staged","model":"opus-9",)"
      R"("project":"shop","projectPath":")" +
      root +
      R"(","ruleId":"live-secret-literal","sessionId":null,"severity":"critical","ts":"2025-03-04T12:00:00.089Z"})"
      "\n"
      R"({"category":"","engine":"checker:tsc","file":"src/a.ts","line":9,"mode":"staged","model":"opus-9",)"
      R"("project":"shop","projectPath":")" +
      root +
      R"(","ruleId":"as-any-cast","sessionId":null,"severity":"critical","ts":"2025-03-04T12:00:00.089Z"})"
      "\n"
      R"({"category":"security","engine":"regex","file":"src/b.ts","line":1,"mode":"staged","model":"opus-9",)"
      R"("project":"shop","projectPath":")" +
      root +
      R"(","ruleId":"as-any-cast","sessionId":null,"severity":"critical","ts":"2025-03-04T12:00:00.089Z"})"
      "\n";
  EXPECT_EQ(p.user_log(), want);
  // The project log keeps what it held: lines are only ever appended.
  EXPECT_EQ(p.project_log(), "{\"earlier\":true}\n" + want);
}

// With no violations, neither the user's .tidewall folder nor the project log is created.
TEST(RecordIncidents, NothingToRecordCreatesNoLog) {
  Project p;
  record({}, p.config, p.home, "m", kNoon);
  EXPECT_FALSE(p.dir.exists("home/.tidewall"));
  EXPECT_FALSE(p.dir.exists("shop/.tidewall/stats.jsonl"));
}

// Times are compared with now at noon. A start seven or exactly eight hours back is still valid,
// while nine hours back is stale and the whole file is ignored. A zone offset is dropped, so
// "03:00+09:00" counts as 03:00 UTC and is stale. A stamp that cannot be read counts as having no
// start, and a future start is accepted. A member named twice rejects the file here, while the
// incident log reader takes the last one.
TEST(RecordIncidents, ModelAndSessionFromEnvironmentOrSessionFile) {
  struct Case {
    std::string name;
    std::optional<std::string> env;
    std::optional<std::string> session;
    std::string model;
    nlohmann::json sessionId;
  };
  const std::string full = R"("sessionId":"s-1","model":"sonnet-5")";
  const Case cases[] = {
      {"environment wins, session file not read", "env-model", "{" + full + "}", "env-model", nullptr},
      {"empty environment value falls through", "", "{" + full + "}", "sonnet-5", "s-1"},
      {"no environment, no session file", std::nullopt, std::nullopt, "unknown", nullptr},
      {"session without startedAt never goes stale", std::nullopt, "{" + full + "}", "sonnet-5", "s-1"},
      {"started seven hours ago", std::nullopt, R"({"startedAt":"2025-03-04T05:00:00.000Z",)" + full + "}", "sonnet-5",
       "s-1"},
      {"started exactly eight hours ago", std::nullopt, R"({"startedAt":"2025-03-04T04:00:00Z",)" + full + "}",
       "sonnet-5", "s-1"},
      {"started nine hours ago is stale", std::nullopt, R"({"startedAt":"2025-03-04T03:00:00.000Z",)" + full + "}",
       "unknown", nullptr},
      {"a zone is dropped and the time read as UTC", std::nullopt,
       R"({"startedAt":"2025-03-04T03:00:00+09:00",)" + full + "}", "unknown", nullptr},
      {"surrounding white space is ignored", std::nullopt, R"({"startedAt":"  2025-03-03T12:00:00Z\n",)" + full + "}",
       "unknown", nullptr},
      {"too short to be a date-time", std::nullopt, R"({"startedAt":"2025-03-01T00:00",)" + full + "}", "sonnet-5",
       "s-1"},
      {"month out of range", std::nullopt, R"({"startedAt":"2025-13-01T00:00:00Z",)" + full + "}", "sonnet-5", "s-1"},
      {"not a date at all", std::nullopt, R"({"startedAt":"last tuesday, 9am",)" + full + "}", "sonnet-5", "s-1"},
      {"start in the future", std::nullopt, R"({"startedAt":"2030-01-01T00:00:00Z",)" + full + "}", "sonnet-5", "s-1"},
      {"empty model keeps the session id", std::nullopt, R"({"sessionId":"s-2","model":""})", "unknown", "s-2"},
      {"model without session id", std::nullopt, R"({"model":"haiku"})", "haiku", nullptr},
      {"member named twice makes the file invalid", std::nullopt, R"({"model":"a","model":"b","sessionId":"s"})",
       "unknown", nullptr},
      {"member of the wrong kind", std::nullopt, R"({"model":7,"sessionId":"s"})", "unknown", nullptr},
      {"not JSON", std::nullopt, "model: sonnet", "unknown", nullptr},
      {"not an object", std::nullopt, R"(["sonnet"])", "unknown", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p;
    if (c.session) p.write_session(*c.session);
    // Two violations are recorded so the test can check that every line carries the same model and
    // session id.
    record({make("r", "a.ts", 1), make("r", "b.ts", 2)}, p.config, p.home, c.env, kNoon);
    std::vector<nlohmann::json> lines = parse_lines(p.user_log());
    ASSERT_EQ(lines.size(), 2u);
    for (const nlohmann::json& line : lines) {
      EXPECT_EQ(line["model"], c.model);
      EXPECT_EQ(line["sessionId"], c.sessionId);
    }
  }
}

// The session file is found through the real path, but project and projectPath still show the link
// as it was given.
TEST(RecordIncidents, SessionFileOfALinkedRootIsFoundThroughItsRealPath) {
  Project p;
  p.write_session(R"({"sessionId":"s-9","model":"linked"})");
  fs::path link = p.dir.path() / "shop-link";
  fs::create_directory_symlink(p.config.repoRoot, link);
  config::ResolvedConfig through_link = p.config;
  through_link.repoRoot = link.string();

  record({make("r", "a.ts", 1)}, through_link, p.home, std::nullopt, kNoon);
  nlohmann::json line = parse_lines(p.user_log()).at(0);
  EXPECT_EQ(line["model"], "linked");
  EXPECT_EQ(line["sessionId"], "s-9");
  EXPECT_EQ(line["project"], "shop-link");
  EXPECT_EQ(line["projectPath"], link.string());
}

// A trailing slash is ignored, while "/" and a final ".." give "unknown". The project log is
// checked because its folder exists whatever the root text is.
TEST(RecordIncidents, ProjectIsTheLastPlainComponentOfTheRoot) {
  struct Case {
    std::string root, project;
  };
  const Case cases[] = {
      {"/Users/me/code/shop", "shop"},
      {"/Users/me/code/shop/", "shop"},
      {"/", "unknown"},
      {"/Users/me/..", "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    Project p;
    p.config.repoRoot = c.root;
    record({make("r", "a.ts", 1)}, p.config, p.home, "m", kNoon);
    nlohmann::json line = parse_lines(p.project_log()).at(0);
    EXPECT_EQ(line["project"], c.project);
    EXPECT_EQ(line["projectPath"], c.root);
  }
}

// Each log fails on its own, with one warning per unwritten log. For a home that is a file, the
// exact warning, including the system error text, is checked. For the configuration folder, only
// the start is checked.
TEST(RecordIncidents, EachLogFailsApartAndSaysSo) {
  model::Violations blocked = {make("r", "a.ts", 1), make("r", "b.ts", 2)};
  {
    SCOPED_TRACE("home is not a directory: the project log is still written");
    Project p;
    p.dir.write("home-file", "x");
    const std::string home = (p.dir.path() / "home-file").string();
    std::vector<std::string> warnings = record(blocked, p.config, home, "m", kNoon);
    EXPECT_EQ(parse_lines(p.project_log()).size(), 2u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "incident log " + home +
                               "/.tidewall/stats.jsonl not written (Not a directory) — "
                               "blocked commits go unrecorded there");
  }
  {
    SCOPED_TRACE("project log cannot be created: the user-wide log keeps every line");
    Project p;
    p.dir.write("not-a-dir", "x");
    p.config.configDir = (p.dir.path() / "not-a-dir").string();
    std::vector<std::string> warnings = record(blocked, p.config, p.home, "m", kNoon);
    EXPECT_EQ(parse_lines(p.user_log()).size(), 2u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("incident log " + p.config.configDir + "/stats.jsonl not written ("))
        << warnings[0];
  }
  {
    SCOPED_TRACE("both written: no warning");
    Project p;
    EXPECT_TRUE(record(blocked, p.config, p.home, "m", kNoon).empty());
  }
}

TEST(RecordIncidents, MissingLogDirectoriesAreCreated) {
  Project p;
  p.config.configDir = (p.dir.path() / "shop" / "nested" / "cfg").string();
  record({make("r", "a.ts", 1)}, p.config, p.home, "m", kNoon);
  EXPECT_EQ(parse_lines(p.user_log()).size(), 1u);
  EXPECT_EQ(parse_lines(p.dir.read("shop/nested/cfg/stats.jsonl")).size(), 1u);
}

}  // namespace
}  // namespace tidewall::stats

// `tidewall audit` on repositories with scripted histories: the whole report, its JSON form,
// the notices of missing inputs, and proof that the audit leaves the repository as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "e2e/e2e_support.hpp"
#include "support/dated_commits.hpp"
#include "support/pinned_tools.hpp"
#include "util/fs.hpp"
#include "util/sha.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

// knip is enabled in the fixture's config, but the repository has no local knip binary.
const std::string kKnipMissing = "⚠ TIDEWALL: skipped: knip (no local knip binary)\n";

// The report header names the project by the last component of its folder.
std::string project_of(const TempDir& dir) { return dir.path().filename().string(); }

// The report without its two summary lines (their dates move with the clock); they are checked
// apart.
std::string without_summary(const std::string& out) {
  // Removes the second and third lines only when they start with "commits: " and "window: ".
  // "H\ncommits: 3\nwindow: x\n\nrest" gives "H\n\nrest". Any other shape is returned whole, so
  // the comparison fails instead of dropping wrong lines.
  size_t first = out.find('\n');
  if (first == std::string::npos) return out;
  size_t second = out.find('\n', first + 1);
  size_t third = second == std::string::npos ? second : out.find('\n', second + 1);
  if (third == std::string::npos) return out;
  std::string_view commits = std::string_view(out).substr(first + 1, second - first - 1);
  std::string_view window = std::string_view(out).substr(second + 1, third - second - 1);
  if (!commits.starts_with("commits: ") || !window.starts_with("window: ")) return out;
  return out.substr(0, first + 1) + out.substr(third + 1);
}

// A storefront with four months of history: two authors in src/app and src/lib, a third in
// src/ui, files that change together across areas, a rename, a merge, an empty commit, a commit
// dated in the future, a path with a space and one that is not UTF-8, and a baseline committed
// three times (once as broken JSON), plus the gate's suppressions, checker health and incidents.
class AuditRepo : public ::testing::Test {
 protected:
  // Commits with an author argument are dated that many days ago. Files written with write() alone
  // stay uncommitted.
  void SetUp() override {
    const TempRepo& r = g.repo;
    // The as-any pack, one AST rule disabled by id, and knip switched on with an empty table.
    g.write_config("baseline = [\"as-any\"]\nastDisable = [\"ux-img-no-alt\"]\n[checkers.knip]\n");
    r.stage(".tidewall/config.toml");
    // Two suppressions. The first matches a line cart.ts holds today through the SHA-1 of its
    // text. The second points at src/gone.ts, which never exists. The report counts 2 active and 1
    // stale.
    r.write_and_stage(".tidewall/suppressions.json", R"({"entries":[)"
                                                     R"({"id":"as-any-cast","file":"src/app/cart.ts","lineHash":")" +
                                                         util::sha1_hex("export const a = input as any;") +
                                                         R"("},)"
                                                         R"({"id":"as-any-cast","file":"src/gone.ts","lineHash":")" +
                                                         util::sha1_hex("gone") + R"("}]})");
    r.write_and_stage("src/app/cart.ts", "import { price } from \"../lib/price\";\nexport const n = 1;\n\nn;\n");
    r.write_and_stage("src/lib/price.ts", "export const price = (n: number) => n;\n");
    r.write_and_stage("src/lib/price.test.ts", "price(1);\n");
    r.write_and_stage("src/lib/old.ts", "export const fee = 1;\nexport const rate = 2;\n");
    commit_at(r, 120, "Ann", "start");
    // The first baseline version holds 6 entries, 100 days ago.
    write_commit_at(r, ".tidewall/baseline.json", baseline(6), 100, "Ann");

    // Five commits, 80 to 20 days ago, change cart.ts and price.ts together. From day 40 on (days
    // 40 and 20) they also change "my button.ts", which gives that file churn=2.
    for (int days : {80, 70, 50, 40, 20}) {
      r.write_and_stage("src/app/cart.ts", cart_version(days));
      r.write_and_stage("src/lib/price.ts",
                        "export function price(n: number) {\n  return n * " + std::to_string(days) + ";\n}\n");
      if (days <= 40)
        r.write_and_stage("src/ui/my button.ts", "const label = 'x" + std::to_string(days) +
                                                     "';\n\n"
                                                     "export const button = label;\n");
      commit_at(r, days, "Ann", "cart and price");
      // Day 60 commits a baseline that is broken JSON. Day 30 commits 3 entries. The valid
      // versions go from 6 to 3 over 70 days, which fits the printed 0.04 entries per day, and
      // ratchet history holds 2 versions.
      if (days == 70) write_commit_at(r, ".tidewall/baseline.json", "{\"entries\": {", 60, "Bob");
      if (days == 40) write_commit_at(r, ".tidewall/baseline.json", baseline(3), 30, "Bob");
    }
    // The file content holds a byte that is not UTF-8. Cy's commit is the third of src/ui's
    // commits, so Ann's two give 67%.
    write_commit_at(r, "src/ui/latin1.ts", "const caf\xe9 = 1;\n", 25, "Cy");
    // After the rename, fees.ts shows churn=1, so the audit does not carry old.ts's history over
    // to the new name.
    r.git({"mv", "src/lib/old.ts", "src/lib/fees.ts"});
    commit_at(r, 15, "Bob", "rename");
    r.write_and_stage("src/lib/price.ts", "export function price(n: number) {\n  return n * 2;\n}\n");
    r.write_and_stage("src/lib/index.ts", "export * from './price';\nexport { fee } from './fees';\n");
    commit_at(r, 10, "Bob", "price and barrel");
    // tax.ts is committed on a branch and joined with a --no-ff merge. The merge commit is not
    // counted: the window holds 14 commits without it.
    r.git({"checkout", "-q", "-b", "side"});
    write_commit_at(r, "src/lib/tax.ts", "export const tax = (n: number) => n / 10;\n", 8, "Bob");
    r.git({"checkout", "-q", "main"});
    {
      // The committer date applies only inside this block, so the merge alone is dated 7 days ago.
      ScopedEnv date("GIT_COMMITTER_DATE", fmt::format("@{} +0000", epoch_days_ago(7)));
      r.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    }
    // An empty commit still counts in the commit total and for its author.
    commit_at(r, 5, "Cy", "nothing", /*allow_empty=*/true);
    r.write_and_stage("src/app/api.ts",
                      "export const a = 1;\nexport const b = 2;\nexport function c() {}\nexport class D {}\n"
                      "export type E = string;\nexport interface F {}\n");
    r.write_and_stage("src/main.ts", "console.log(1);\n");
    commit_at(r, 3, "Ann", "api");
    // Dated 2 days in the future. It still counts: cart.ts reaches churn=6 (five loop commits plus
    // this one) and src/app reaches 7 commits by Ann.
    write_commit_at(r, "src/app/cart.ts", cart_version(0), -2, "Ann");

    // The gate's own files that are never committed.
    r.write(".tidewall/cache/.gitignore", "*\n");
    r.write(".tidewall/cache/checker-health.json",
            R"({"version":1,"checkers":{"tsc":{"consecutiveFailures":3,"lastError":"tsc failed: x"},)"
            R"("knip":{"consecutiveFailures":1}}})");
    // Six lines. The truncated object and the JSON array are not counted, which leaves 3
    // as-any-cast and 1 no-stubs-placeholder, 4 incidents in all.
    r.write(".tidewall/stats.jsonl",
            "{\"ruleId\":\"as-any-cast\",\"ts\":\"2025-01-01T00:00:00.000Z\"}\n"
            "{\"ruleId\":\"no-stubs-placeholder\"}\n"
            "{\"ruleId\":\"as-any-ca\n"
            "[\"foreign\"]\n"
            "{\"ruleId\":\"as-any-cast\"}\n{\"ruleId\":\"as-any-cast\"}\n");
  }

  // Only the version committed last has the two `as any` lines the gate finds today.
  static std::string cart_version(int days) {
    // Versions before day 0 have no `as any`. The last one has two, and one of them is suppressed,
    // so current violations are 1.
    if (days != 0) return "import { price } from \"../lib/price\";\nexport const n = " + std::to_string(days) + ";\n";
    return "import { price } from \"../lib/price\";\n"
           "export function total(items: number[]) {\n"
           "  return items.reduce((s, i) => s + price(i), 0);\n"
           "}\n"
           "export const a = input as any;\n"
           "export const b = other as any;\n"
           "export function empty() {}\n";
  }

  // Pretty-printed with a version, a generated stamp and n entries keyed by 16 hex digits, all for
  // as-any-cast in cart.ts.
  static std::string baseline(int entries) {
    nlohmann::json doc = {
        {"version", 1}, {"generated", "2025-01-01T00:00:00.000Z"}, {"entries", nlohmann::json::object()}};
    for (int i = 0; i < entries; ++i) {
      doc["entries"][fmt::format("{:016x}", i)] = {{"ruleId", "as-any-cast"}, {"file", "src/app/cart.ts"}};
    }
    return doc.dump(2) + "\n";
  }

  // Only the final cart.ts has a test missing from the hotspot list, and its "+4 loc" is its
  // growth in lines. src/lib's 8 commits are 5 by Ann and 3 by Bob (rename, barrel, tax): 62.5%
  // prints as 63%.
  std::string expected_report() const {
    return "TIDEWALL AUDIT — " + project_of(g.repo) +
           " — window 90d\n"
           "\n"
           "== Hotspots (churn x size) ==\n"
           "1. src/app/cart.ts  churn=6 loc=7 score=126 accel=1.00  UNTESTED  +4 loc\n"
           "2. src/lib/price.ts  churn=6 loc=3 score=18 accel=1.00  +2 loc\n"
           "3. src/app/api.ts  churn=1 loc=6 score=6 accel=3.00  UNTESTED\n"
           "4. src/ui/my button.ts  churn=2 loc=2 score=4 accel=1.50  UNTESTED\n"
           "5. src/lib/fees.ts  churn=1 loc=2 score=2 accel=3.00  UNTESTED\n"
           "6. src/lib/index.ts  churn=1 loc=2 score=2 accel=3.00  UNTESTED\n"
           "7. src/lib/tax.ts  churn=1 loc=1 score=1 accel=3.00  UNTESTED\n"
           "8. src/main.ts  churn=1 loc=1 score=1 accel=3.00  UNTESTED\n"
           "\n"
           "== Module shape ==\n"
           "shallow export surface: src/app/api.ts (6/6 exported)\n"
           "barrel: src/lib/index.ts\n"
           "\n"
           "== Co-change coupling ==\n"
           "1. src/app/cart.ts ↔ src/lib/price.ts  shared=5 ratio=0.83\n"
           "\n"
           "== Knowledge concentration ==\n"
           "src/(root): Ann 100% (1 commits)\n"
           "src/app: Ann 100% (7 commits)  ⚠ concentrated\n"
           "src/ui: Ann 67% (3 commits)\n"
           "src/lib: Ann 63% (8 commits)\n"
           "\n"
           "== Ratchet progress + burn-down ==\n"
           "baseline entries: 3\n"
           "current violations (filtered): 1\n"
           "net progress: 2 resolved since baseline snapshot\n"
           "burn-down: 0.04 entries/day  ETA ~70 days\n"
           "\n"
           "== Exemptions & checker health ==\n"
           "active suppressions: 2\n"
           "stale suppressions (dry-run): 1\n"
           "astDisable exemptions: ux-img-no-alt — still justified?\n"
           "CHECKER OFF: tsc (3 consecutive infra failures)\n"
           "\n"
           "== Gate effectiveness ==\n"
           "4 incident(s) stopped (gate effectiveness)\n"
           "  as-any-cast: 3\n"
           "  no-stubs-placeholder: 1\n"
           "\n"
           "-- skipped --\n"
           "module graph skipped (no depcruise config)\n";
  }

  GateRepo g;
};

// The two summary lines are checked apart. The window holds 14 commits by Ann, Bob and Cy, and the
// head appears as 12 characters.
TEST_F(AuditRepo, PrintsEverySection) {
  BinaryRun run = g.run({"audit", "--config", g.config()});
  EXPECT_EQ(without_summary(run.out), expected_report());
  std::string head = g.repo.git({"rev-parse", "HEAD"}).substr(0, 12);
  std::string summary = run.out.substr(0, run.out.find("\n\n"));
  EXPECT_NE(summary.find("\ncommits: 14 by 3 authors, "), std::string::npos) << "merges left out: " << summary;
  EXPECT_TRUE(summary.ends_with(" (90 days), head " + head)) << summary;
  EXPECT_EQ(run.err, kKnipMissing) << "the full scan's warnings go to standard error";
  EXPECT_EQ(run.status, 0);
}

// ordered_json keeps the members in document order, so dump() must reproduce the output byte for
// byte, which checks compact form and member order. Rebuilding the text from the JSON shows that
// both forms carry the same lines.
TEST_F(AuditRepo, JsonIsTheSameReportOnOneLine) {
  BinaryRun run = g.run({"audit", "--json", "--config", g.config()});
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(run.out.ends_with("}\n"));
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(run.out);
  EXPECT_EQ(doc.dump() + "\n", run.out) << "compact, members in order, UTF-8 as is";

  // Rebuild the text rendering from the JSON and hold it to the text report.
  std::string text = doc["header"].get<std::string>() + "\n\n";
  for (const auto& section : doc["sections"]) {
    text += "== " + section["title"].get<std::string>() + " ==\n";
    // An empty section prints "(nothing to report)", and the "-- skipped --" heading appears only
    // when there are notices.
    if (section["lines"].empty()) text += "(nothing to report)\n";
    for (const auto& line : section["lines"]) text += line.get<std::string>() + "\n";
    text += "\n";
  }
  if (!doc["notices"].empty()) text += "-- skipped --\n";
  for (const auto& notice : doc["notices"]) text += notice.get<std::string>() + "\n";
  EXPECT_EQ(text, expected_report());
  EXPECT_TRUE(run.out.starts_with(R"j({"header":"TIDEWALL AUDIT — )j"));
  EXPECT_NE(run.out.find(R"j(],"notices":["module graph skipped (no depcruise config)"],"schemaVersion":1,)j"),
            std::string::npos);
  EXPECT_EQ(doc["summary"]["commits"], 14);
  EXPECT_EQ(doc["summary"]["authors"], 3);
  EXPECT_EQ(doc["measures"]["hotspots"]["files"][0]["path"], "src/app/cart.ts");
  EXPECT_EQ(doc["measures"]["hotspots"]["files"][0]["churn"], 6);
  EXPECT_EQ(doc["measures"]["hotspots"]["files"][0]["growth"], 4);
  EXPECT_EQ(doc["measures"]["coupling"]["pairs"][0]["shared"], 5);
  EXPECT_EQ(doc["measures"]["ratchet"]["current"], 1);
  EXPECT_EQ(doc["measures"]["ratchet"]["history"].size(), 2u);
  EXPECT_EQ(run.err, kKnipMissing);
}

// Every file below the directory except git's own and the audit's cache, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    if (rel == ".git" || rel == ".tidewall/cache") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files[rel] = util::read_file(it->path()).value_or("<unreadable>");
  }
  return files;
}

// The cache is deleted first, so the audit must create it, along with its ignore file. Then the
// tree, the raw index bytes, HEAD and git status must match, apart from one new ignored cache
// entry.
TEST_F(AuditRepo, ChangesNothingButTheCache) {
  fs::remove_all(g.repo.path() / ".tidewall/cache");
  auto tree = snapshot(g.repo.path());
  std::string index = g.repo.read(".git/index");
  std::string status = g.repo.git({"status", "--porcelain", "--ignored"});
  std::string head = g.repo.git({"rev-parse", "HEAD"});

  ASSERT_EQ(g.run({"audit", "--config", g.config()}).status, 0);
  ASSERT_EQ(g.run({"audit", "--json", "--since-days", "30", "--config", g.config()}).status, 0);

  EXPECT_EQ(snapshot(g.repo.path()), tree);
  EXPECT_EQ(g.repo.read(".git/index"), index) << "the index is not even refreshed";
  EXPECT_EQ(g.repo.git({"rev-parse", "HEAD"}), head);
  EXPECT_EQ(g.repo.read(".tidewall/cache/.gitignore"), "*\n") << "the cache directory is made with its ignore file";
  EXPECT_EQ(g.repo.git({"status", "--porcelain", "--ignored"}), status + "!! .tidewall/cache/\n");
}

// The fractional part is cut off (12.9 gives 12, 0.5 gives 0), exponents are read (1e2 gives 100),
// and a huge value is capped at 4294967295.
TEST_F(AuditRepo, WindowFromSinceDays) {
  struct Case {
    std::string_view days, header_end;
  };
  const Case cases[] = {
      {"1e2", " — window 100d\n"},
      {"0.5", " — window 0d\n"},
      {"1e12", " — window 4294967295d\n"},
      {"12.9", " — window 12d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    BinaryRun run = g.run({"audit", "--config", g.config(), "--since-days", std::string(c.days)});
    EXPECT_EQ(run.status, 0);
    std::string first_line = run.out.substr(0, run.out.find('\n') + 1);
    EXPECT_EQ(first_line, "TIDEWALL AUDIT — " + project_of(g.repo) + std::string(c.header_end));
  }
  // A 12-day window still holds the commits from days 10, 8, 5, 3 and -2. No pair changes together
  // in them, and src/app keeps only api.ts and the future cart.ts commit.
  BinaryRun narrow = g.run({"audit", "--config", g.config(), "--since-days", "12.9"});
  EXPECT_NE(narrow.out.find("== Co-change coupling ==\n(nothing to report)\n"), std::string::npos) << narrow.out;
  EXPECT_NE(narrow.out.find("src/app: Ann 100% (2 commits)\n"), std::string::npos) << narrow.out;
}

// Outside git, the sections that need history drop out and each skipped part gets a notice. The
// summary says "no git history", and the exit code is 0 with nothing on standard error.
TEST(AuditCommand, OutsideAGitRepository) {
  TempDir project;
  TempDir home;
  project.write(".tidewall/config.toml", "baseline = [\"as-any\"]\n");
  project.write("src/app/a.ts", "export const a = 1;\n");
  BinaryEnv env{home.path(), project.path(), "/usr/local/bin:/usr/bin:/bin", {}};
  BinaryRun run = run_tidewall({"audit", "--config", project.str() + "/.tidewall/config.toml"}, env);
  EXPECT_NE(run.out.find("\ncommits: none (no git history)\nwindow: "), std::string::npos) << run.out;
  EXPECT_EQ(without_summary(run.out), "TIDEWALL AUDIT — " + project_of(project) +
                                          " — window 90d\n"
                                          "\n"
                                          "== Module shape ==\n"
                                          "(nothing to report)\n"
                                          "\n"
                                          "== Knowledge concentration ==\n"
                                          "(nothing to report)\n"
                                          "\n"
                                          "== Exemptions & checker health ==\n"
                                          "active suppressions: 0\n"
                                          "\n"
                                          "-- skipped --\n"
                                          "hotspots skipped (no git history)\n"
                                          "module graph skipped (no depcruise config)\n"
                                          "co-change skipped (no git history)\n"
                                          "ratchet progress skipped (no valid baseline.json)\n"
                                          "gate effectiveness skipped (no stats.jsonl)\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// The configured roots match no file, since the only source file lies under src/. The notice lists
// the roots, and no hotspot or co-change notice follows.
TEST(AuditCommand, RootsWithoutSourceFilesAreNamed) {
  GateRepo g;
  g.write_config("roots = [\"app\", \"lib\"]\n");
  g.repo.write_and_stage("src/a.ts", "export const a = 1;\n");
  commit_at(g.repo, 3, "Ann", "outside the roots");
  BinaryRun run = g.run({"audit", "--config", g.config()});
  EXPECT_TRUE(
      run.out.ends_with("-- skipped --\n"
                        "no source files under the roots (app, lib)\n"
                        "module graph skipped (no depcruise config)\n"
                        "ratchet progress skipped (no valid baseline.json)\n"
                        "gate effectiveness skipped (no stats.jsonl)\n"))
      << run.out;
  EXPECT_EQ(run.status, 0);
}

// One committed version with one entry, while two findings exist today. The report gives a
// regression of +1 and no burn-down line.
TEST(AuditCommand, BurnDownFromABaselineCommittedOnce) {
  GateRepo g;
  g.write_config("baseline = [\"as-any\"]\n");
  g.repo.write_and_stage(".tidewall/config.toml", "baseline = [\"as-any\"]\n");
  g.repo.write_and_stage("src/a.ts", "const x = y as any;\nconst z = w as any;\n");
  g.repo.write_and_stage(".tidewall/baseline.json", R"({"entries":{"0000000000000001":["as-any-cast","src/a.ts"]}})");
  commit_at(g.repo, 4, "Ann", "once");
  BinaryRun run = g.run({"audit", "--config", g.config()});
  EXPECT_NE(run.out.find("== Ratchet progress + burn-down ==\n"
                         "baseline entries: 1\n"
                         "current violations (filtered): 2\n"
                         "regression: +1 since baseline snapshot\n"
                         "\n"),
            std::string::npos)
      << run.out;
}

// Between the valid versions the baseline grows from 2 to 12 over 20 days: a negative rate of
// -0.50 per day with no ETA. The "[not json" version between them is not counted.
TEST(AuditCommand, NegativeBurnDownAndBadCommits) {
  GateRepo g;
  g.repo.write_and_stage(".tidewall/config.toml", "baseline = [\"as-any\"]\n");
  auto baseline = [](int n) {
    std::string entries;
    for (int i = 0; i < n; ++i)
      entries += fmt::format("{}\"{:016x}\":{{\"ruleId\":\"r\",\"file\":\"f\"}}", i ? "," : "", i);
    return "{\"entries\":{" + entries + "}}";
  };
  write_commit_at(g.repo, ".tidewall/baseline.json", baseline(2), 30);
  write_commit_at(g.repo, ".tidewall/baseline.json", "[not json", 25);
  write_commit_at(g.repo, ".tidewall/baseline.json", baseline(12), 10);
  BinaryRun run = g.run({"audit", "--config", g.config()});
  EXPECT_NE(run.out.find("baseline entries: 12\n"
                         "current violations (filtered): 0\n"
                         "net progress: 12 resolved since baseline snapshot\n"
                         "burn-down: -0.50 entries/day  ETA n/a\n"),
            std::string::npos)
      << run.out;
}

// Files written but not committed. hub.ts imports eight modules and is imported only by app.ts.
// seven.ts imports seven modules.
class AuditModuleGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    g.write_config("baseline = [\"as-any\"]\n[checkers.depcruise]\n");
    g.repo.write(".tidewall/depcruise.cjs", "module.exports = { forbidden: [], options: {} };\n");
    std::string hub;
    for (int i = 1; i <= 8; ++i) {
      g.repo.write(fmt::format("src/mods/m{}.ts", i), fmt::format("export const m{} = {};\n", i, i));
      hub += fmt::format("import {{ m{0} }} from \"./mods/m{0}\";\n", i);
    }
    g.repo.write("src/hub.ts", hub + "export const all = [m1, m2, m3, m4, m5, m6, m7, m8];\n");
    g.repo.write("src/app.ts", "import { all } from \"./hub\";\nexport const n = all.length;\n");
    g.repo.write("src/seven.ts",
                 "import { m1 } from \"./mods/m1\";\nimport { m2 } from \"./mods/m2\";\n"
                 "import { m3 } from \"./mods/m3\";\nimport { m4 } from \"./mods/m4\";\n"
                 "import { m5 } from \"./mods/m5\";\nimport { m6 } from \"./mods/m6\";\n"
                 "import { m7 } from \"./mods/m7\";\nexport const s = [m1, m2, m3, m4, m5, m6, m7];\n");
    g.repo.write("tsconfig.json", "{\"compilerOptions\":{\"strict\":true}}\n");
  }
  // Returns the section with its heading, up to the first newline of the following blank line, or
  // "" when the section is missing.
  std::string module_shape(const std::string& out) {
    size_t start = out.find("== Module shape ==\n");
    size_t end = out.find("\n\n", start);
    return start == std::string::npos ? "" : out.substr(start, end - start + 1);
  }
  GateRepo g;
};

TEST_F(AuditModuleGraph, FromDependencyCruiser) {
  TIDEWALL_REQUIRE_PINNED_TOOLS("depcruise");
  ASSERT_TRUE(g.link_node_tool("depcruise"));
  BinaryRun run = g.run({"audit", "--config", g.config()});
  EXPECT_EQ(module_shape(run.out),
            "== Module shape ==\n"
            "fan-out god: src/hub.ts (out=8)\n"
            "single-consumer: src/hub.ts (in=1 out=8)\n");
  EXPECT_EQ(run.out.find("module graph skipped"), std::string::npos) << run.out;
  EXPECT_EQ(run.status, 0);
}

// No depcruise binary, output that is not JSON with exit 1, an empty module list, and a document
// without modules. Each ends in its own notice, and the audit still succeeds.
TEST_F(AuditModuleGraph, MissingOrFailingDependencyCruiser) {
  BinaryRun missing = g.run({"audit", "--config", g.config()});
  EXPECT_EQ(module_shape(missing.out), "== Module shape ==\n(nothing to report)\n");
  EXPECT_NE(missing.out.find("\nmodule graph skipped (no local depcruise binary)\n"), std::string::npos) << missing.out;

  write_script(g.repo, "node_modules/.bin/depcruise", "#!/bin/sh\necho 'not json'\nexit 1\n");
  BinaryRun failing = g.run({"audit", "--config", g.config()});
  EXPECT_NE(failing.out.find("\nmodule graph skipped (depcruise JSON parse error: "), std::string::npos) << failing.out;
  EXPECT_EQ(failing.status, 0);

  write_script(g.repo, "node_modules/.bin/depcruise", "#!/bin/sh\necho '{\"modules\":[]}'\n");
  BinaryRun no_graph = g.run({"audit", "--config", g.config()});
  EXPECT_NE(no_graph.out.find("\nmodule graph skipped (depcruise found no modules)\n"), std::string::npos)
      << "sources on disk but an empty graph: " << no_graph.out;

  write_script(g.repo, "node_modules/.bin/depcruise", "#!/bin/sh\necho '{\"summary\":{}}'\n");
  BinaryRun no_modules = g.run({"audit", "--config", g.config()});
  EXPECT_NE(no_modules.out.find("\nmodule graph skipped (no depcruise output)\n"), std::string::npos) << no_modules.out;
}

}  // namespace
}  // namespace tidewall::testing

// The gate under input an attacker or an unlucky user gives it: staged content that differs from
// the working tree, bytes that are not UTF-8, FIFOs and devices in a file's place, hostile state
// and configuration files, and text that would steer a terminal or leak a key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAsAnyResolution = "Use a precise type or a discriminated narrowing.";

std::string staged_report(const std::string& findings, size_t violations, size_t files) {
  return kNoBaseline + kStagedBanner + report_header("regex") + findings +
         report_summary(violations, files, "Fix → retry commit.") + kLastLine;
}

std::string as_any(std::string_view where, std::string_view message) {
  return report_finding("HIGH", kYellow, "as-any-cast", where, message, kAsAnyResolution);
}

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override { g.write_config("baseline = [\"as-any\", \"eval-ban\", \"live-secrets\"]\n"); }

  BinaryRun staged() const { return g.run({"--staged", "--config", g.config()}); }
  BinaryRun file(const std::string& path) const { return g.run({"--file", path, "--config", g.config()}); }

  GateRepo g;
};

TEST_F(Hostile, TheStagedContentIsGatedNotTheWorkingFile) {
  g.repo.write_and_stage("src/a.ts", "const x = foo as any;\n");
  g.repo.write("src/a.ts", "export const cleaned = 1;\n");
  const std::string blocked = staged_report(as_any("src/a.ts:1", "const x = foo as any;"), 1, 1);
  EXPECT_EQ(staged().err, blocked) << "cleaned on disk after staging";

  fs::remove(g.repo.path() / "src/a.ts");
  BinaryRun deleted = staged();
  EXPECT_EQ(deleted.err, blocked) << "deleted on disk after staging";
  EXPECT_EQ(deleted.status, 1);

  // A FIFO in the staged file's place is never opened: the index holds the content.
  ASSERT_EQ(::mkfifo((g.repo.path() / "src/a.ts").c_str(), 0644), 0);
  EXPECT_EQ(staged().err, blocked);
  fs::remove(g.repo.path() / "src/a.ts");

  // The other way round: what is committed is clean, whatever the working file holds.
  g.repo.write_and_stage("src/a.ts", "export const a = 1;\n");
  g.repo.write("src/a.ts", "const x = foo as any;\n");
  BinaryRun clean = staged();
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(clean.status, 0);

  // A staged deletion has nothing to read and nothing to report.
  g.repo.commit();
  g.repo.git({"rm", "-q", "--cached", "src/a.ts"});
  BinaryRun removal = staged();
  EXPECT_EQ(removal.err, "");
  EXPECT_EQ(removal.status, 0);
}

TEST_F(Hostile, AParentSwappedForALinkAfterStagingIsNotFollowed) {
  g.repo.write_and_stage("src/a.ts", "export const a = 1;\n");
  TempDir outside;
  outside.write("a.ts", "const key = \"sk_live_0123456789abcdef\";\n");
  fs::rename(g.repo.path() / "src", g.repo.path() / "src.old");
  fs::create_directory_symlink(outside.path(), g.repo.path() / "src");
  BinaryRun run = staged();
  EXPECT_EQ(run.err, "") << "the staged blob is read, not the file the link leads to";
  EXPECT_EQ(run.status, 0);
}

TEST_F(Hostile, TextThatIsNotUtf8IsScannedWithItsBadBytesReplaced) {
  struct Case {
    const char* name;
    std::string path;
    std::string bytes;
    std::string shown_path;
    std::string message;  // "" when the file must be passed over
  };
  const std::string utf16 = std::string("\xFF\xFE", 2) +
                            std::string("c\0o\0n\0s\0t\0 \0x\0 \0=\0 \0f\0o\0o\0 \0a\0s\0 \0a\0n\0y\0;\0\n\0", 44);
  const Case cases[] = {
      {"a Latin-1 comment", "src/latin1.ts", "const x = foo as any; // caf\xe9\n", "src/latin1.ts",
       "const x = foo as any; // caf\xef\xbf\xbd"},
      {"UTF-16 with its byte-order mark", "src/wide.ts", utf16, "src/wide.ts", "const x = foo as any;"},
      {"a name that is not UTF-8", "src/caf\xe9.ts", "const x = foo as any;\n", "src/caf\xef\xbf\xbd.ts",
       "const x = foo as any;"},
      {"binary: a NUL byte early on", "src/blob.ts", std::string("const x = foo as any;\0\n", 23), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.repo.write_and_stage(c.path, c.bytes);
    std::string want = c.message.empty() ? "" : staged_report(as_any(c.shown_path + ":1", c.message), 1, 1);
    BinaryRun by_index = staged();
    EXPECT_EQ(by_index.err, want);
    BinaryRun by_file = file(c.path);
    EXPECT_EQ(by_file.err, c.message.empty()
                               ? ""
                               : kFileBanner + report_header("regex") + as_any(c.shown_path + ":1", c.message) +
                                     report_summary(1, 1, "Fix now while context is hot.") + kLastLine);
    g.repo.git({"rm", "-q", "--cached", "--", c.path});
  }
}

TEST_F(Hostile, WhatCannotBeReadIsNamedNotPassedSilently) {
  fs::create_directories(g.repo.path() / "src");
  ASSERT_EQ(::mkfifo((g.repo.path() / "src/pipe.ts").c_str(), 0644), 0);
  BinaryRun run = file("src/pipe.ts");
  EXPECT_EQ(run.err, "⚠ TIDEWALL: not checked, cannot read: src/pipe.ts (not a regular file)\n");
  EXPECT_EQ(run.status, 0) << "still fail open";
}

// A line on which a rule's search would take time quadratic in its length (here raw-rgb-color's
// look-ahead rescanning the rest of the line from every "rgb(") is cut short by the step budget:
// the run stays fast, the other lines and rules are still judged, and one warning per rule and
// file names what went unchecked.
TEST_F(Hostile, ALineARuleGivesUpOnIsNamedOncePerFile) {
  g.write_config("baseline = [\"as-any\", \"raw-hex\"]\n");
  std::string pathological;
  while (pathological.size() < 300'000) pathological += "rgb(";
  pathological += "var(rgb(1,2,3)";
  g.repo.write("src/one.ts", "const x = foo as any;\n" + pathological + "\n");
  g.repo.write("src/two.ts", pathological + "\nconst y = bar as any;\n" + pathological + "\n");
  struct Case {
    const char* name;
    std::string path;
    std::string warning;
    std::string finding;
  };
  const Case cases[] = {
      {"one line", "src/one.ts",
       "regex rule raw-rgb-color gave up on line 2 of src/one.ts (step limit reached); the line "
       "is unchecked for it",
       as_any("src/one.ts:1", "const x = foo as any;")},
      {"two lines, one warning", "src/two.ts",
       "regex rule raw-rgb-color gave up on 2 lines of src/two.ts, first line 1 (step limit reached); those lines are "
       "unchecked for it",
       as_any("src/two.ts:2", "const y = bar as any;")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryRun run = file(c.path);
    EXPECT_EQ(run.err, "⚠ TIDEWALL: " + c.warning + "\n" + kFileBanner + report_header("regex") + c.finding +
                           report_summary(1, 1, "Fix now while context is hot.") + kLastLine);
    EXPECT_EQ(run.status, 1);
  }
}

TEST_F(Hostile, HostileStateFilesTakeTheMalformedPath) {
  g.repo.write_and_stage("src/a.ts", "const x = foo as any;\n");
  const std::string finding = as_any("src/a.ts:1", "const x = foo as any;");
  const std::string rest =
      kStagedBanner + report_header("regex") + finding + report_summary(1, 1, "Fix → retry commit.") + kLastLine;
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string warning;
  };
  const fs::path baseline = g.repo.path() / ".tidewall/baseline.json";
  const Case cases[] = {
      {"a number beyond a double", [&] { g.repo.write(".tidewall/baseline.json", R"({"entries": {"a": 1e400}})"); },
       "baseline.json malformed (number overflow parsing '1e400' at line 1 column 23) — treating as EMPTY "
       "(everything is new)"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(baseline.c_str(), 0644), 0); },
       "baseline.json malformed (not a regular file) — treating as EMPTY (everything is new)"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", baseline); },
       "baseline.json malformed (not a regular file) — treating as EMPTY (everything is new)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(baseline);
    c.plant();
    BinaryRun run = staged();
    EXPECT_EQ(run.err, "⚠ TIDEWALL: " + c.warning + "\n" + rest);
    EXPECT_EQ(run.status, 1);
  }
  fs::remove(baseline);

  g.repo.write(".tidewall/cache/checker-health.json", R"({"version": 1, "checkers": {"tsc": [1e400, 1, 2, 3, 4]}})");
  g.repo.write(".tidewall/suppressions.json", R"({"entries": [["as-any-cast", "src/a.ts", 1e999]]})");
  BinaryRun health = staged();
  EXPECT_EQ(health.status, 1) << health.err;
  EXPECT_TRUE(health.err.starts_with("⚠ TIDEWALL: suppressions.json malformed (number overflow parsing '1e999'"))
      << health.err;
}

TEST_F(Hostile, HostileConfigurationsAreRefusedWithAMessage) {
  std::string header = "[";
  for (int i = 0; i < 60000; ++i) header += i ? ".a" : "a";
  g.write_config(header + "]\n");
  BinaryRun deep = staged();
  EXPECT_EQ(deep.err, "tidewall: parse config " + g.config() + ": a key of more than 64 dotted parts (line 1)\n");
  EXPECT_EQ(deep.status, 1);

  for (const char* device : {"/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(device);
    BinaryRun run = g.run({"--staged", "--config", device});
    EXPECT_EQ(run.err, std::string("tidewall: read config ") + device + ": not a regular file\n");
    EXPECT_EQ(run.status, 1);
  }
}

TEST_F(Hostile, KeysAreMaskedOnEveryRulesLineAndInWarnings) {
  g.repo.write_and_stage("src/a.ts",
                         "const k = \"sk_live_0123456789abcdef\" as any;\n"
                         "eval(\"AIzaSyA0123456789abcdefghijklmnopqrstu\");\n");
  BinaryRun run = staged();
  EXPECT_EQ(run.err.find("0123456789abcdef"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("const k = \"sk_live_****\" as any;"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("eval(\"AIza****\");"), std::string::npos) << run.err;

  // The suppressions reader quotes what it could not read.
  g.repo.write(".tidewall/suppressions.json", "{\"entries\": [sk_live_0123456789abcdef]}");
  BinaryRun warned = staged();
  EXPECT_EQ(warned.err.find("0123456789abcdef"), std::string::npos) << warned.err;
  EXPECT_TRUE(warned.err.starts_with("⚠ TIDEWALL: suppressions.json malformed (")) << warned.err;
}

TEST_F(Hostile, ControlSequencesInEchoedTextAreShownNotObeyed) {
  const std::string name = "src/\x1b[8mhidden.ts";
  g.repo.write_and_stage(name,
                         "const x = foo as any; // \x1b]0;pwned\x07\x1b[2K\xc2\x9b"
                         "1m\n");
  BinaryRun run = staged();
  EXPECT_EQ(run.err,
            staged_report(
                as_any("src/\\x1b[8mhidden.ts:1", "const x = foo as any; // \\x1b]0;pwned\\x07\\x1b[2K\\x9b1m"), 1, 1));
}

TEST_F(Hostile, IncidentsGoToTheProjectLogWhenHomeCannotTakeThem) {
  g.repo.write_and_stage("src/a.ts", "const x = foo as any;\n");
  g.home.write(".tidewall", "a file where a directory should be");
  BinaryRun run = staged();
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with(kLastLine + "⚠ TIDEWALL: incident log " + g.home.str() +
                                "/.tidewall/stats.jsonl not written (Not a directory) — blocked commits go "
                                "unrecorded there\n"))
      << run.err;
  EXPECT_NE(g.repo.read(".tidewall/stats.jsonl").find("\"ruleId\":\"as-any-cast\""), std::string::npos);
}

TEST(ConcurrentCommits, EightBlockedCommitsShareOneHomeWithoutTornLines) {
  TempDir home;
  std::vector<std::unique_ptr<GateRepo>> repos;
  for (int i = 0; i < 8; ++i) {
    auto g = std::make_unique<GateRepo>(GateRepo::AstGrep::absent);
    g->write_config("baseline = [\"as-any\"]\n");
    std::string body;
    for (int line = 0; line < 25; ++line) body += "const x" + std::to_string(line) + " = foo as any;\n";
    g->repo.write_and_stage("src/a.ts", body);
    repos.push_back(std::move(g));
  }
  std::vector<std::thread> runs;
  std::vector<BinaryRun> results(repos.size());
  for (size_t i = 0; i < repos.size(); ++i) {
    runs.emplace_back([&, i] {
      BinaryEnv env{home.path(), repos[i]->repo.path(), repos[i]->path_env, {}};
      results[i] = run_tidewall({"--staged", "--config", repos[i]->config()}, env);
    });
  }
  for (std::thread& t : runs) t.join();
  for (const BinaryRun& r : results) EXPECT_EQ(r.status, 1);
  std::string log = home.read(".tidewall/stats.jsonl");
  size_t lines = 0;
  for (std::string_view rest = log; !rest.empty(); ++lines) {
    size_t nl = rest.find('\n');
    ASSERT_NE(nl, std::string_view::npos) << "a torn last line";
    std::string_view line = rest.substr(0, nl);
    EXPECT_TRUE(line.starts_with("{\"category\":") && line.ends_with("Z\"}")) << line;
    rest.remove_prefix(nl + 1);
  }
  EXPECT_EQ(lines, 8u * 25u);
}

}  // namespace
}  // namespace tidewall::testing

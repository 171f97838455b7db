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

// Bytes that are not UTF-8 are decoded leniently (each bad sequence becomes U+FFFD), so a stray
// byte hides nothing else on its line; a stray NUL does not make a file binary. Only a plainly
// binary file is passed over, and then it is named as not checked.
TEST_F(Hostile, TextThatIsNotUtf8IsScannedWithItsBadBytesReplaced) {
  struct Case {
    const char* name;
    std::string path;
    std::string bytes;
    std::string shown_path;
    std::string where;    // ":{line}" of the finding
    std::string message;  // "" when the file must be passed over as binary
  };
  const std::string utf16 = std::string("\xFF\xFE", 2) +
                            std::string("c\0o\0n\0s\0t\0 \0x\0 \0=\0 \0f\0o\0o\0 \0a\0s\0 \0a\0n\0y\0;\0\n\0", 44);
  const Case cases[] = {
      {"a Latin-1 comment", "src/latin1.ts", "const x = foo as any; // caf\xe9\n", "src/latin1.ts", ":1",
       "const x = foo as any; // caf\xef\xbf\xbd"},
      {"UTF-16 with its byte-order mark", "src/wide.ts", utf16, "src/wide.ts", ":1", "const x = foo as any;"},
      {"a name that is not UTF-8", "src/caf\xe9.ts", "const x = foo as any;\n", "src/caf\xef\xbf\xbd.ts", ":1",
       "const x = foo as any;"},
      {"a lone NUL in a comment", "src/nul.ts", std::string("// \0\nconst x = foo as any;\n", 27), "src/nul.ts", ":2",
       "const x = foo as any;"},
      {"binary: a PNG signature", "src/blob.ts", "\x89PNG\r\n\x1a\nconst x = foo as any;\n", "src/blob.ts", "", ""},
      {"binary: mostly NUL bytes", "src/zeros.ts", std::string(64, '\0') + "\nconst x = foo as any;\n", "src/zeros.ts",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.repo.write_and_stage(c.path, c.bytes);
    const std::string passed_over = "⚠ TIDEWALL: NOT checked, cannot read: " + c.shown_path + " (looks binary)\n";
    std::string want = c.message.empty() ? passed_over : staged_report(as_any(c.shown_path + c.where, c.message), 1, 1);
    BinaryRun by_index = staged();
    EXPECT_EQ(by_index.err, want);
    EXPECT_EQ(by_index.status, c.message.empty() ? 0 : 1);
    BinaryRun by_file = file(c.path);
    EXPECT_EQ(by_file.err, c.message.empty()
                               ? passed_over
                               : kFileBanner + report_header("regex") + as_any(c.shown_path + c.where, c.message) +
                                     report_summary(1, 1, "Fix now while context is hot.") + kLastLine);
    g.repo.git({"rm", "-q", "--cached", "--", c.path});
  }
}

// A `.tidewall` that is a link to one shared with another checkout: git, asked in the folder's
// real place, names the other work tree, whose staged set is empty. The gate says so and judges
// the repository it was run for.
TEST_F(Hostile, AConfigurationFolderLinkedIntoAnotherWorkTreeGatesThisOne) {
  TempRepo shared;
  shared.write(".tidewall/config.toml", "baseline = [\"as-any\"]\n");
  fs::remove_all(g.repo.path() / ".tidewall");
  fs::create_directory_symlink(shared.path() / ".tidewall", g.repo.path() / ".tidewall");
  g.repo.write_and_stage("src/a.ts", "const x = foo as any;\n");

  const std::string warning = "⚠ TIDEWALL: configuration folder " + g.repo.str() + "/.tidewall lies in another " +
                              "work tree (" + fs::canonical(shared.path()).string() + "); gating " +
                              fs::canonical(g.repo.path()).string() + "\n";
  const std::string finding = as_any("src/a.ts:1", "const x = foo as any;");
  BinaryRun by_index = staged();
  EXPECT_EQ(by_index.err, warning + staged_report(finding, 1, 1));
  EXPECT_EQ(by_index.status, 1);
  BinaryRun by_file = file("src/a.ts");
  EXPECT_EQ(by_file.err, warning + kFileBanner + report_header("regex") + finding +
                             report_summary(1, 1, "Fix now while context is hot.") + kLastLine);
  EXPECT_EQ(by_file.status, 1);
}

// Names an edit hook hands over as they are: a file whose name holds a backslash, and a file
// reached through a linked folder inside the repository, are checked, not passed unseen.
TEST_F(Hostile, FileNamesWithABackslashOrThroughALinkedFolderAreChecked) {
  g.repo.write("src/we\\ird.ts", "const x = foo as any;\n");
  g.repo.write("src/app/b.ts", "const x = foo as any;\n");
  fs::create_directory_symlink(g.repo.path() / "src/app", g.repo.path() / "alias");
  struct Case {
    const char* name;
    std::string given;
    std::string shown;
  };
  const Case cases[] = {
      {"a backslash in the name", "src/we\\ird.ts", "src/we\\ird.ts"},
      {"a linked folder", "alias/b.ts", "src/app/b.ts"},
      {"a linked folder, absolute", g.repo.str() + "/alias/b.ts", "src/app/b.ts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryRun run = file(c.given);
    EXPECT_EQ(run.err, kFileBanner + report_header("regex") + as_any(c.shown + ":1", "const x = foo as any;") +
                           report_summary(1, 1, "Fix now while context is hot.") + kLastLine);
    EXPECT_EQ(run.status, 1);
  }
}

// The warning says "NOT checked", the words the agent edit hook shows as a failure.
TEST_F(Hostile, WhatCannotBeReadIsNamedNotPassedSilently) {
  fs::create_directories(g.repo.path() / "src");
  ASSERT_EQ(::mkfifo((g.repo.path() / "src/pipe.ts").c_str(), 0644), 0);
  // Sparse: over the size limit without taking the disk space.
  g.repo.write("src/huge.ts", "const x = foo as any;\n");
  fs::resize_file(g.repo.path() / "src/huge.ts", (std::uintmax_t{256} << 20) + 1);
  struct Case {
    const char* name;
    std::string path;
    std::string warning;
  };
  const Case cases[] = {
      {"a FIFO", "src/pipe.ts", "⚠ TIDEWALL: NOT checked, cannot read: src/pipe.ts (not a regular file)\n"},
      {"over 256 MiB", "src/huge.ts", "⚠ TIDEWALL: NOT checked, cannot read: src/huge.ts (larger than 256 MiB)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryRun run = file(c.path);
    EXPECT_EQ(run.err, c.warning);
    EXPECT_EQ(run.status, 0) << "still fail open";
  }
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
       "is NOT checked for it",
       as_any("src/one.ts:1", "const x = foo as any;")},
      {"two lines, one warning", "src/two.ts",
       "regex rule raw-rgb-color gave up on 2 lines of src/two.ts, first line 1 (step limit reached); those lines are "
       "NOT checked for it",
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

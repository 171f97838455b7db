// The commit gate end to end: the real binary behind a real `git commit`, the baseline, the
// edit-hook path and the incident logs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/e2e_support.hpp"
#include "util/fs.hpp"
#include "util/sha.hpp"

namespace tidewall::testing {
namespace {

// Each of the two packs matches one of the files seeded in SetUp.
constexpr const char* kConfig = "baseline = [\"no-stubs\", \"as-any\"]\n";

const std::string kAsAnyReport = report_finding("HIGH", kYellow, "as-any-cast", "src/a.ts:3", "const x = foo as any;",
                                                "Use a precise type or a discriminated narrowing.");
const std::string kStub =
    report_finding("CRITICAL", kRed, "no-stubs-placeholder", "src/b.ts:12", "// placeholder for now",
                   "Implement the real behavior now; remove the placeholder.");

std::string twelve_lines_ending_with(std::string_view last) {
  std::string text;
  for (int i = 1; i < 12; ++i) text += "export const v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  return text + std::string(last) + "\n";
}

// Each test gets a fresh repository with ast-grep, the config and two violating files. Nothing is
// staged until a test stages it.
class Gate : public ::testing::Test {
 protected:
  void SetUp() override {
    g.write_config(kConfig);
    g.repo.write("src/a.ts", "export const a = 1;\nconst foo: unknown = a;\nconst x = foo as any;\nexport { x };\n");
    g.repo.write("src/b.ts", twelve_lines_ending_with("// placeholder for now"));
    // Put into the environment of every binary and git run made through g.
    g.extra_env["TIDEWALL_BIN"] = TIDEWALL_BIN;
  }

  BinaryRun git(const std::vector<std::string>& args) const {
    // Same HOME, working directory and variables as the binary, so a hook started by git commit
    // sees the same setup.
    BinaryEnv env{g.home.path(), g.repo.path(), g.path_env, g.extra_env};
    return run_program("git", args, env);
  }

  GateRepo g;
};

TEST_F(Gate, CommitIsBlockedThenBaselinedAndRenamesStayAbsorbed) {
  BinaryRun hook = g.run({"install-hooks", "--config", g.config()});
  ASSERT_EQ(hook.status, 0) << hook.err;
  EXPECT_EQ(hook.out, "tidewall: pre-commit hook created (" + g.repo.str() + "/.git/hooks/pre-commit)\n");

  // Stages both violating files and the config.
  g.repo.git({"add", "-A"});
  BinaryRun blocked = git({"commit", "-q", "-m", "first"});
  EXPECT_EQ(blocked.status, 1);
  // With no baseline yet, the warning comes first, then one report with the a.ts finding before
  // the b.ts one.
  EXPECT_EQ(blocked.err,
            "⚠ TIDEWALL: no baseline — run: tidewall baseline --config <config> to absorb pre-existing violations\n" +
                kStagedBanner + kBold + "── regex ──" + kReset + "\n" + kAsAnyReport + kStub + kBold +
                "2 violation(s) in 2 file(s). Fix → retry commit." + kReset + "\n" + kLastLine);

  // The baseline absorbs the two findings that blocked the commit.
  BinaryRun baseline = g.run({"baseline", "--config", g.config()});
  EXPECT_EQ(baseline.out, "tidewall: baseline written — 2 entries → " + g.repo.str() + "/.tidewall/baseline.json\n");
  EXPECT_EQ(baseline.status, 0);

  g.repo.git({"add", "-A"});
  BinaryRun passed = git({"commit", "-q", "-m", "first"});
  EXPECT_EQ(passed.status, 0) << passed.err;
  EXPECT_EQ(passed.err, "TIDEWALL: clean (2 pre-existing baselined violation(s) ignored)\n");

  // Only the moved file is staged, so one baselined violation is ignored: the entry still absorbs
  // the cast under its new path src/c.ts.
  g.repo.git({"mv", "src/a.ts", "src/c.ts"});
  BinaryRun renamed = git({"commit", "-q", "-m", "rename"});
  EXPECT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_EQ(renamed.err, "TIDEWALL: clean (1 pre-existing baselined violation(s) ignored)\n");
}

TEST_F(Gate, BlockedStagedRunLogsEveryViolationInBothLogs) {
  g.repo.git({"add", "-A"});
  // Expected back as the "model" field of each logged incident.
  g.extra_env["TIDEWALL_MODEL"] = "test-model";
  BinaryRun run = g.run({"--staged", "--config", g.config()});
  ASSERT_EQ(run.status, 1);

  // The same incidents go to the per-user log under HOME and to the per-repository log.
  for (const std::string& log : {g.home.str() + "/.tidewall/stats.jsonl", g.repo.str() + "/.tidewall/stats.jsonl"}) {
    SCOPED_TRACE(log);
    std::string text = util::read_file(log).value_or("");
    std::vector<nlohmann::json> lines;
    for (std::string_view rest = text; !rest.empty();) {
      size_t nl = rest.find('\n');
      // Every line, the last included, must end in a newline.
      ASSERT_NE(nl, std::string_view::npos);
      lines.push_back(nlohmann::json::parse(rest.substr(0, nl)));
      rest.remove_prefix(nl + 1);
    }
    ASSERT_EQ(lines.size(), 2u);
    // The log lists the stub first and the cast second, the reverse of the report's order.
    EXPECT_EQ(lines[0]["ruleId"], "no-stubs-placeholder");
    EXPECT_EQ(lines[1]["ruleId"], "as-any-cast");
    EXPECT_EQ(lines[0]["model"], "test-model");
    // One run stamps all its incidents with a single timestamp.
    EXPECT_EQ(lines[0]["ts"], lines[1]["ts"]);
    EXPECT_TRUE(lines[0]["sessionId"].is_null());
    // Pins the exact serialised bytes, including key order: category, engine, file, line, mode,
    // model, project.
    EXPECT_TRUE(
        text.starts_with("{\"category\":\"convention\",\"engine\":\"regex\",\"file\":\"src/b.ts\",\"line\":12,"
                         "\"mode\":\"staged\",\"model\":\"test-model\",\"project\":"))
        << text;
  }
}

TEST_F(Gate, EditHookReportsOnlyViolatingFilesInsideTheRoots) {
  g.repo.write("src/clean.ts", "export const ok = 1;\n");
  g.repo.write("src/a.test.ts", "const x = foo as any;\n");
  g.repo.write("lib/out.ts", "const x = foo as any;\n");
  g.repo.write("src/a.js", "const x = foo as any;\n");
  struct Case {
    const char* name;
    std::string path;
    std::string err;
    int status;
  };
  // Only the first case reports. Test files, paths outside the roots, other extensions, missing
  // files and paths that leave the repository all pass silently with status 0.
  const Case cases[] = {
      {"violating file", "src/a.ts",
       kFileBanner + kBold + "── regex ──" + kReset + "\n" + kAsAnyReport + kBold +
           "1 violation(s) in 1 file(s). Fix now while context is hot." + kReset + "\n" + kLastLine,
       1},
      {"absolute path inside the repository", g.repo.str() + "/src/clean.ts", "", 0},
      {"clean file", "src/clean.ts", "", 0},
      {"test file", "src/a.test.ts", "", 0},
      {"outside the roots", "lib/out.ts", "", 0},
      {"other extension", "src/a.js", "", 0},
      {"missing file", "src/missing.ts", "", 0},
      {"escapes the repository", "src/../../outside.ts", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryRun run = g.run({"--file", c.path, "--config", g.config()});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
  // After eight edit-hook runs, one of them blocked, the per-user stats log still does not exist.
  EXPECT_FALSE(g.home.exists(".tidewall/stats.jsonl")) << "the edit hook never records incidents";
}

// A person gating a file from a subfolder types the path as the shell sees it; a path written from
// the root keeps working there too.
TEST_F(Gate, EditHookPathTypedInASubfolder) {
  g.repo.write("src/lib/a.ts", "const x = foo as any;\n");
  // The same cast reported at src/lib/a.ts:1, for cases that resolve to the file in the subfolder.
  const std::string lib_report =
      kFileBanner + kBold + "── regex ──" + kReset + "\n" +
      report_finding("HIGH", kYellow, "as-any-cast", "src/lib/a.ts:1", "const x = foo as any;",
                     "Use a precise type or a discriminated narrowing.") +
      kBold + "1 violation(s) in 1 file(s). Fix now while context is hot." + kReset + "\n" + kLastLine;
  const std::string root_report = kFileBanner + kBold + "── regex ──" + kReset + "\n" + kAsAnyReport + kBold +
                                  "1 violation(s) in 1 file(s). Fix now while context is hot." + kReset + "\n" +
                                  kLastLine;
  struct Case {
    const char* name;
    const char* cwd;
    const char* path;
    std::string err;
  };
  const Case cases[] = {
      {"name in its own folder", "src/lib", "a.ts", lib_report},
      {"sibling through ..", "src/lib", "../a.ts", root_report},
      {"written from the root", "src/lib", "src/a.ts", root_report},
      {"path below the subfolder", "src", "lib/a.ts", lib_report},
      {"nothing there", "src/lib", "missing.ts", ""},
      {"climbs out of the repository", "src", "../../a.ts", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The working directory is the subfolder, so each path is resolved from there first.
    BinaryEnv env{g.home.path(), g.repo.path() / c.cwd, g.path_env, g.extra_env};
    BinaryRun run = run_tidewall({"--file", c.path, "--config", g.config()}, env);
    EXPECT_EQ(run.err, c.err);
    // Any report means status 1; silence means 0.
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
  }
}

TEST_F(Gate, SuppressionFollowsItsLineAndMalformedFileSuppressesNothing) {
  // SHA-1 of the trimmed line "const x = foo as any;".
  const std::string hash = util::sha1_hex("const x = foo as any;");
  // The entry names no line number, only a hash of the line's text.
  g.repo.write(".tidewall/suppressions.json",
               R"({"entries":[{"id":"as-any-cast","file":"src/a.ts","lineHash":")" + hash + R"("}]})");
  g.repo.write("src/a.ts", "\n\n\nexport const a = 1;\nconst foo: unknown = a;\n    const x = foo as any;   \n");
  BinaryRun moved = g.run({"--file", "src/a.ts", "--config", g.config()});
  EXPECT_EQ(moved.err, "");
  EXPECT_EQ(moved.status, 0);

  // An entry without lineHash makes the whole file unusable. The run warns, treats it as empty and
  // reports the cast again with status 1.
  g.repo.write(".tidewall/suppressions.json", R"({"entries":[{"id":"as-any-cast","file":"src/a.ts"}]})");
  BinaryRun malformed = g.run({"--file", "src/a.ts", "--config", g.config()});
  EXPECT_TRUE(malformed.err.starts_with(
      "⚠ TIDEWALL: suppressions.json malformed (missing field `lineHash`) — treating as EMPTY\n" + kFileBanner))
      << malformed.err;
  EXPECT_EQ(malformed.status, 1);
}

TEST_F(Gate, NothingStagedIsSilent) {
  // SetUp wrote files but staged none, so the run prints nothing, not even the no-baseline
  // warning, and exits 0.
  BinaryRun run = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace tidewall::testing

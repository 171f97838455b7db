// `tidewall scan`: the gate's judgement over the whole project or over what changed since a ref,
// as text, JSON and SARIF, with the exit status a CI step relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "e2e/e2e_support.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"
#include "util/sha.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

// The folder of pinned Node tools that holds the ajv and sarif-multitool validators.
const std::string kScanNodeBin = TIDEWALL_NODE_BIN;

// Runs one of the pinned validators; its exit status and both outputs.
BinaryRun run_validator(const std::vector<std::string>& argv, const fs::path& cwd) {
  util::ProcessRequest request;
  request.argv = argv;
  request.cwd = cwd;
  auto result = util::run_process(request);
  // If the process cannot be started, its error text becomes err with status -1; a run without an
  // exit code also reports -1.
  if (!result) return BinaryRun{"", result.error().text(), -1};
  return BinaryRun{result->out, result->err, result->exit_code.value_or(-1)};
}

class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three rule sets are enabled so that old.ts, kept.ts and new.ts each give one finding.
    g.write_config("baseline = [\"no-stubs\", \"as-any\", \"eval-ban\"]\n");
    // Old debt, absorbed by the baseline.
    g.repo.write("src/old.ts", "const x = foo as any;\n");
    // The baseline is taken while only old.ts exists, so it absorbs just that one finding.
    BinaryRun baseline = g.run({"baseline", "--config", g.config()});
    ASSERT_EQ(baseline.status, 0) << baseline.err;
    // A person's decision that this one is fine.
    g.repo.write("src/kept.ts", "const y = bar as any;\n");
    // The suppression matches by rule id, file and the SHA-1 of the line text without its newline,
    // so editing the line would end it.
    g.repo.write(".tidewall/suppressions.json", R"({"entries":[{"id":"as-any-cast","file":"src/kept.ts","lineHash":")" +
                                                    util::sha1_hex("const y = bar as any;") + R"("}]})");
    // And one new finding.
    g.repo.write("src/new.ts", "export function run(userCode: string) {\n  eval(userCode);\n}\n");
  }

  std::string new_finding() const {
    return report_finding("CRITICAL", kRed, "eval-dynamic-code", "src/new.ts:2", "eval(userCode);",
                          "Eliminate eval(); use static dispatch tables or data-driven config.");
  }

  GateRepo g;
};

TEST_F(Scan, TextIsTheBlockedCommitsReport) {
  // A scan prints its report on stdout and nothing on stderr; the commit gate prints the same
  // report on stderr.
  BinaryRun scan = g.run({"scan", "--config", g.config()});
  EXPECT_EQ(scan.status, 1) << scan.err;
  EXPECT_EQ(scan.err, "");

  // The same files staged: the commit gate prints the same bytes.
  g.repo.git({"add", "-A"});
  BinaryRun staged = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(staged.status, 1);
  EXPECT_EQ(scan.out, staged.err);
  EXPECT_NE(scan.out.find("1 pre-existing (baselined) violation(s) ignored."), std::string::npos) << scan.out;
  EXPECT_NE(scan.out.find(new_finding()), std::string::npos) << scan.out;

  // Without the baseline, old.ts and new.ts both count, which gives two violations in two files;
  // kept.ts stays out because the suppression is separate from the baseline.
  BinaryRun everything = g.run({"scan", "--no-baseline", "--config", g.config()});
  EXPECT_EQ(everything.status, 1);
  EXPECT_NE(everything.out.find("2 violation(s) in 2 file(s)."), std::string::npos) << everything.out;
  EXPECT_EQ(everything.out.find("src/kept.ts"), std::string::npos) << "a suppression holds without the baseline";

  // Fixed: the baseline's clean line, exit 0; nothing at all once the debt is gone too.
  g.repo.write("src/new.ts", "export const safe = 1;\n");
  BinaryRun clean = g.run({"scan", "--config", g.config()});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "TIDEWALL: clean (1 pre-existing baselined violation(s) ignored)\n");
  g.repo.write("src/old.ts", "export const fine = 2;\n");
  // With no finding left and none absorbed, the scan prints nothing at all and exits 0.
  BinaryRun silent = g.run({"scan", "--config", g.config()});
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.out + silent.err, "");
}

TEST_F(Scan, JsonFollowsItsSchema) {
  BinaryRun scan = g.run({"scan", "--format", "json", "--config", g.config()});
  ASSERT_EQ(scan.status, 1) << scan.err;
  g.repo.write("scan.json", scan.out);
  // Checks the JSON against the project's own schema in docs; --strict=false turns off ajv's
  // strict mode.
  BinaryRun ajv = run_validator({kScanNodeBin + "/ajv", "validate", "--strict=false", "-s",
                                 std::string(TIDEWALL_SOURCE_DIR) + "/docs/scan.schema.json", "-d", "scan.json"},
                                g.repo.path());
  EXPECT_EQ(ajv.status, 0) << ajv.out << ajv.err;

  nlohmann::json doc = nlohmann::json::parse(scan.out);
  EXPECT_EQ(doc["config"], g.config());
  EXPECT_EQ(doc["scope"], nlohmann::json({{"kind", "full"}}));
  EXPECT_EQ(doc["blocked"], true);
  EXPECT_EQ(doc["baseline"], nlohmann::json({{"applied", true}, {"absorbed", 1}}));
  // The two findings are the old debt, listed and marked baselined, and the new eval finding.
  ASSERT_EQ(doc["findings"].size(), 2u) << "the suppressed finding is not listed";
  const nlohmann::json& old_debt = doc["findings"][0];
  EXPECT_EQ(old_debt["file"], "src/old.ts");
  EXPECT_EQ(old_debt["baselined"], true);
  nlohmann::json baseline = nlohmann::json::parse(g.repo.read(".tidewall/baseline.json"));
  // The finding's fingerprint has to be a key in the baseline's entries, which ties scan output to
  // baseline.json.
  EXPECT_TRUE(baseline["entries"].contains(old_debt["fingerprint"].get<std::string>()))
      << "the fingerprint is the baseline's key";
  const nlohmann::json& fresh = doc["findings"][1];
  EXPECT_EQ(fresh["rule"], "eval-dynamic-code");
  EXPECT_EQ(fresh["engine"], "regex");
  EXPECT_EQ(fresh["line"], 2);
  // The snippet keeps the line's leading spaces as written.
  EXPECT_EQ(fresh["snippet"], "  eval(userCode);");
  EXPECT_EQ(fresh["baselined"], false);

  BinaryRun all = g.run({"scan", "--format", "json", "--no-baseline", "--config", g.config()});
  nlohmann::json unabsorbed = nlohmann::json::parse(all.out);
  // --no-baseline shows in the output as applied false, with nothing absorbed and the old debt no
  // longer marked baselined.
  EXPECT_EQ(unabsorbed["baseline"], nlohmann::json({{"applied", false}, {"absorbed", 0}}));
  EXPECT_EQ(unabsorbed["findings"][0]["baselined"], false);
}

TEST_F(Scan, JsonMasksLiveKeys) {
  // Built at run time: a well-formed key of a shape the live-secret rule knows.
  const std::string key = std::string("sk_live_") + "4f9XqL2mZ8pR7tK1" + "aB3cD5eF";
  // Only the live-secrets rule set is enabled, so the first finding is the key's line.
  g.write_config("baseline = [\"live-secrets\"]\n");
  g.repo.write("src/config.ts", "export const token = \"" + key + "\";\n");
  BinaryRun scan = g.run({"scan", "--format", "json", "--no-baseline", "--config", g.config()});
  // The raw key must not appear anywhere in the output; only the masked form may.
  EXPECT_EQ(scan.out.find(key), std::string::npos) << scan.out;
  nlohmann::json doc = nlohmann::json::parse(scan.out);
  ASSERT_FALSE(doc["findings"].empty()) << scan.out << scan.err;
  EXPECT_NE(doc["findings"][0]["snippet"].get<std::string>().find("sk_live_****"), std::string::npos) << scan.out;
}

TEST_F(Scan, SarifPassesTheValidatorsAndCarriesFingerprints) {
  // This first run has no out/ folder, and a missing output folder counts as an error of status 2.
  BinaryRun scan = g.run({"scan", "--format", "sarif", "--output", "out/tidewall.sarif", "--config", g.config()});
  // The folder must exist: --output never creates folders.
  EXPECT_EQ(scan.status, 2);
  fs::create_directories(g.repo.path() / "out");
  scan = g.run({"scan", "--format", "sarif", "--output", "out/tidewall.sarif", "--config", g.config()});
  ASSERT_EQ(scan.status, 1) << scan.err;
  // With --output, stdout stays empty and exit 1 still reports the finding.
  EXPECT_EQ(scan.out, "") << "the log goes to the file only";
  std::string sarif = g.repo.read("out/tidewall.sarif");

  // The run must pass as a whole, report success and print no line containing ": error ".
  BinaryRun multitool =
      run_validator({kScanNodeBin + "/sarif-multitool", "validate", "out/tidewall.sarif"}, g.repo.path());
  EXPECT_EQ(multitool.status, 0) << multitool.out << multitool.err;
  EXPECT_NE(multitool.out.find("Analysis completed successfully"), std::string::npos) << multitool.out;
  EXPECT_EQ(multitool.out.find(": error "), std::string::npos) << multitool.out;
  // Finds the schema by resolving the sarif-multitool link and going up two folders to
  // sarif-multitool-linux. The second check runs only when that file exists.
  const std::string schema = fs::canonical(kScanNodeBin + "/sarif-multitool").parent_path().parent_path().string() +
                             "/sarif-multitool-linux/sarif-2.1.0.json";
  if (util::path_exists(schema)) {
    // The published schema, through a second validator (which reads data files by their extension).
    g.repo.write("out/tidewall.sarif.json", sarif);
    // draft2020 matches the schema's dialect, and ajv-formats adds support for its format
    // keywords.
    BinaryRun ajv = run_validator({kScanNodeBin + "/ajv", "validate", "--spec=draft2020", "--strict=false", "-c",
                                   "ajv-formats", "-s", schema, "-d", "out/tidewall.sarif.json"},
                                  g.repo.path());
    EXPECT_EQ(ajv.status, 0) << ajv.out << ajv.err;
  }

  nlohmann::json log = nlohmann::json::parse(sarif);
  EXPECT_EQ(log["version"], "2.1.0");
  const nlohmann::json& run = log["runs"][0];
  ASSERT_EQ(run["results"].size(), 2u);
  const nlohmann::json& fresh = run["results"][1];
  EXPECT_EQ(fresh["ruleId"], "eval-dynamic-code");
  EXPECT_EQ(fresh["level"], "error");
  EXPECT_EQ(fresh["baselineState"], "new");
  EXPECT_EQ(fresh["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "src/new.ts");
  EXPECT_EQ(fresh["locations"][0]["physicalLocation"]["region"]["startLine"], 2);
  // Each result carries a fingerprint of 16 characters under the tidewall/v1 key.
  EXPECT_EQ(fresh["partialFingerprints"]["tidewall/v1"].get<std::string>().size(), 16u);
  // ruleIndex points into the driver's rules array, whose entry has to describe the same rule.
  const nlohmann::json& rule = run["tool"]["driver"]["rules"][fresh["ruleIndex"].get<size_t>()];
  EXPECT_EQ(rule["id"], "eval-dynamic-code");
  EXPECT_EQ(rule["help"]["text"], "Eliminate eval(); use static dispatch tables or data-driven config.");
  EXPECT_FALSE(rule["fullDescription"]["text"].get<std::string>().empty());
  // The baselined finding appears as "unchanged" with an external suppression, not as a missing
  // result.
  EXPECT_EQ(run["results"][0]["baselineState"], "unchanged");
  EXPECT_EQ(run["results"][0]["suppressions"][0]["kind"], "external");
}

TEST_F(Scan, UsageAndConfigurationErrorsExitTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  // Each case must exit 2 with exactly this stderr and an empty stdout.
  const Case cases[] = {
      {"format",
       {"scan", "--format", "xml", "--config", g.config()},
       "tidewall: scan: --format must be text|json|sarif\n"},
      {"unknown flag",
       {"scan", "--changed-sinse", "main", "--config", g.config()},
       "tidewall: scan: unknown argument --changed-sinse — run 'tidewall --help'\n"},
      {"flag without value",
       {"scan", "--config", g.config(), "--changed-since"},
       "tidewall: scan: --changed-since needs a value\n"},
      {"no config", {"scan"}, "tidewall: --config <path> required — run 'tidewall --help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryRun run = g.run(c.args);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
  }

  // An unclosed TOML array; the parse error gives status 2 with some message.
  g.repo.write(".tidewall/broken.toml", "baseline = [\n");
  BinaryRun broken = g.run({"scan", "--config", g.repo.str() + "/.tidewall/broken.toml"});
  EXPECT_EQ(broken.status, 2) << broken.err;
  EXPECT_FALSE(broken.err.empty());

  BinaryRun no_ref = g.run({"scan", "--changed-since", "no-such-branch", "--config", g.config()});
  EXPECT_EQ(no_ref.status, 2);
  // An unknown ref fails while looking for where HEAD left it, which also gives status 2.
  EXPECT_TRUE(no_ref.err.starts_with("tidewall: tool: cannot find where HEAD left no-such-branch: ")) << no_ref.err;
}

TEST_F(Scan, RecordsNoIncidentAndWritesNoState) {
  // The same rule sets plus an empty [checkers] table.
  g.write_config("baseline = [\"no-stubs\", \"as-any\", \"eval-ban\"]\n[checkers]\n");
  BinaryRun scan = g.run({"scan", "--config", g.config()});
  EXPECT_EQ(scan.status, 1);
  g.repo.write("src/staged.ts", "// placeholder\n");
  g.repo.stage("src/staged.ts");
  g.repo.git({"commit", "-q", "-m", "base"});
  // The committed file is changed and staged, so a scan since HEAD has one changed file with a
  // placeholder finding.
  g.repo.write_and_stage("src/staged.ts", "// placeholder for now\n");
  BinaryRun changed = g.run({"scan", "--changed-since", "HEAD", "--config", g.config()});
  EXPECT_EQ(changed.status, 1) << changed.err;
  // Neither kind of scan writes the incident log in HOME, the stats file or the checker health
  // cache.
  EXPECT_FALSE(util::path_exists(g.home.path() / ".tidewall")) << "no incident log";
  EXPECT_FALSE(g.repo.exists(".tidewall/stats.jsonl"));
  EXPECT_FALSE(g.repo.exists(".tidewall/cache/checker-health.json"));
}

// A branch that renames a file holding baselined debt, deletes one, adds one and stages one more:
// only the changed files are judged, the rename keeps its debt absorbed, the deletion is gone.
TEST(ScanChangedSince, FollowsRenamesAndLeavesDeletionsOut) {
  GateRepo g;
  g.write_config("baseline = [\"no-stubs\", \"as-any\", \"eval-ban\"]\n");
  g.repo.write_and_stage("src/legacy.ts",
                         "export const legacy = foo as any;\nexport const a = 1;\nexport const b = 2;\n");
  g.repo.write_and_stage("src/untouched.ts", "export const old = bar as any;\n");
  g.repo.write_and_stage("src/gone.ts", "export const gone = baz as any;\n");
  // The baseline absorbs the as-any debt in all three files before the first commit.
  ASSERT_EQ(g.run({"baseline", "--config", g.config()}).status, 0);
  g.repo.git({"add", "-A"});
  g.repo.git({"commit", "-q", "-m", "main"});
  // Renames the current branch to main, whatever git's default branch name is.
  g.repo.git({"branch", "-M", "main"});

  g.repo.git({"checkout", "-q", "-b", "feature"});
  g.repo.git({"mv", "src/legacy.ts", "src/moved.ts"});
  g.repo.git({"rm", "-q", "src/gone.ts"});
  g.repo.write_and_stage("src/added.ts", "export function run(code: string) {\n  eval(code);\n}\n");
  g.repo.git({"commit", "-q", "-m", "feature"});
  g.repo.write_and_stage("src/staged.ts", "// placeholder for now\n");
  g.repo.write("src/unstaged.ts", "// placeholder too\n");  // not staged: not part of the change

  // Every scan of this branch has to exit 1, since added.ts holds a new eval finding.
  auto scan_json = [&] {
    BinaryRun run = g.run({"scan", "--changed-since", "main", "--format", "json", "--config", g.config()});
    EXPECT_EQ(run.status, 1) << run.err;
    return nlohmann::json::parse(run.out);
  };
  nlohmann::json doc = scan_json();
  EXPECT_EQ(doc["scope"]["kind"], "changed-since");
  EXPECT_EQ(doc["scope"]["ref"], "main");
  // The merge base is main's commit; substr drops the newline that rev-parse prints.
  EXPECT_EQ(doc["scope"]["mergeBase"], g.repo.git({"rev-parse", "main"}).substr(0, 40));
  // untouched.ts, the deleted gone.ts and the unstaged file stay out; the rename shows up under
  // its new name.
  EXPECT_EQ(doc["scope"]["files"], nlohmann::json({"src/added.ts", "src/moved.ts", "src/staged.ts"}));
  std::vector<std::string> seen;
  for (const nlohmann::json& f : doc["findings"]) {
    seen.push_back(f["file"].get<std::string>() + ":" + f["rule"].get<std::string>() + ":" +
                   (f["baselined"].get<bool>() ? "baselined" : "new"));
  }
  // The order is the order in which the scan lists findings. The debt moved with the file stays
  // baselined.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"src/staged.ts:no-stubs-placeholder:new", "src/moved.ts:as-any-cast:baselined",
                                      "src/added.ts:eval-dynamic-code:new"}));

  // In CI the change is committed and nothing is staged: the same judgement.
  g.repo.git({"commit", "-q", "-m", "staged"});
  doc = scan_json();
  EXPECT_EQ(doc["scope"]["files"], nlohmann::json({"src/added.ts", "src/moved.ts", "src/staged.ts"}));
  // Only moved.ts's debt is in scope, so only one finding is absorbed.
  EXPECT_EQ(doc["baseline"]["absorbed"], 1);

  // Nothing changed since HEAD: nothing to judge.
  g.repo.write("src/unstaged.ts", "export const quiet = 1;\n");
  BinaryRun none = g.run({"scan", "--changed-since", "HEAD", "--config", g.config()});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "");
}

}  // namespace
}  // namespace tidewall::testing

// The `baseline` command's modes and their exact messages and files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "e2e/e2e_support.hpp"

namespace tidewall::testing {
namespace {

class BaselineCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The three rule groups over the two files below give exactly three entries to start with: two
    // `as any` casts in a.ts and one eval in b.ts.
    g.write_config("baseline = [\"no-stubs\", \"as-any\", \"eval-ban\"]\n");
    g.repo.write("src/a.ts", "const x = foo as any;\nconst y = bar as any;\n");
    g.repo.write("src/b.ts", "eval(userCode);\n");
  }
  // This is the absolute path the binary prints after "→" when it writes a new baseline.
  std::string path() const { return g.repo.str() + "/.tidewall/baseline.json"; }
  // Reads the "entries" member back from disk on each call, so the counts below reflect what the
  // last run actually wrote.
  nlohmann::json entries() const { return nlohmann::json::parse(g.repo.read(".tidewall/baseline.json"))["entries"]; }
  GateRepo g;
};

// One repository goes through every mode in turn: the first run creates the file, a plain second
// run is refused, then update, update with prune, and prune alone.
TEST_F(BaselineCommand, CreateRefuseUpdatePrune) {
  BinaryRun created = g.run({"baseline", "--config", g.config()});
  EXPECT_EQ(created.out, "tidewall: baseline written — 3 entries → " + path() + "\n");
  EXPECT_EQ(created.err, "");
  EXPECT_EQ(created.status, 0);

  std::string file = g.repo.read(".tidewall/baseline.json");
  // ordered_json keeps the file's key order, so the checks below can require "version" first and
  // "generated" second.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(file);
  EXPECT_EQ(doc.begin().key(), "version");
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(std::next(doc.begin()).key(), "generated");
  EXPECT_TRUE(file.ends_with("}\n"));
  EXPECT_NE(file.find("\n  \"entries\": {\n    \""), std::string::npos) << "two-space indentation";
  for (auto& [key, entry] : doc["entries"].items()) {
    // Every entry key is exactly 16 characters long.
    EXPECT_EQ(key.size(), 16u);
    EXPECT_EQ(entry.begin().key(), "ruleId");
  }

  // A plain run against an existing file is refused with status 2, not 1.
  BinaryRun refused = g.run({"baseline", "--config", g.config()});
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "tidewall: baseline.json exists — use `baseline --update` to re-snapshot (this re-absorbs ALL current "
            "violations) or `baseline --prune` to drop resolved entries\n");
  EXPECT_EQ(refused.status, 2);

  // An update with no source change still rewrites the file and reports zero in both directions.
  BinaryRun unchanged = g.run({"baseline", "--update", "--config", g.config()});
  EXPECT_EQ(unchanged.out, "tidewall: baseline updated — 3 entries (+0 newly absorbed, −0 resolved)\n");

  // One finding fixed, two new ones of different rules.
  g.repo.write("src/a.ts", "const x = foo as any;\n// placeholder for now\nconst z = baz as any;\n");
  // Here y's cast is gone, so 1 is resolved. The new z cast and the placeholder comment are
  // absorbed, 2 of them, listed per rule id. That gives 3 − 1 + 2 = 4 entries.
  BinaryRun updated = g.run({"baseline", "--update", "--prune", "--config", g.config()});
  EXPECT_EQ(updated.out,
            "tidewall: baseline updated — 4 entries (+2 newly absorbed, −1 resolved) — absorbed: as-any-cast×1, "
            "no-stubs-placeholder×1\n"
            "tidewall: ⚠ newly absorbed entries are violations being LEGITIMIZED — review before committing "
            "baseline.json\n");
  EXPECT_EQ(entries().size(), 4u);

  // Removing the eval resolves its entry, so prune takes 4 down to 3 and uses the singular
  // "entry".
  g.repo.write("src/b.ts", "export const safe = 1;\n");
  BinaryRun pruned = g.run({"baseline", "--prune", "--config", g.config()});
  EXPECT_EQ(pruned.out, "tidewall: baseline pruned — 1 resolved entry removed, 3 kept\n");
  EXPECT_EQ(entries().size(), 3u);
}

// A missing file and a file whose "entries" is an array both get the same refusal and status 2.
TEST_F(BaselineCommand, PruneNeedsAValidBaseline) {
  BinaryRun missing = g.run({"baseline", "--prune", "--config", g.config()});
  EXPECT_EQ(missing.err, "tidewall: no valid baseline to prune\n");
  EXPECT_EQ(missing.status, 2);

  g.repo.write(".tidewall/baseline.json", "{\"entries\": []}");
  BinaryRun malformed = g.run({"baseline", "--prune", "--config", g.config()});
  EXPECT_EQ(malformed.err, "tidewall: no valid baseline to prune\n");
  EXPECT_EQ(malformed.status, 2);
  EXPECT_EQ(g.repo.read(".tidewall/baseline.json"), "{\"entries\": []}") << "a refused prune keeps the file";
}

// With a.ts clean, only b.ts's eval remains. The create message then uses the singular wording,
// while the update message is pinned as the binary prints it.
TEST_F(BaselineCommand, SingleEntryWordingAndUnwritableDirectory) {
  g.repo.write("src/a.ts", "export const ok = 1;\n");
  BinaryRun created = g.run({"baseline", "--config", g.config()});
  EXPECT_EQ(created.out, "tidewall: baseline written — 1 entry → " + path() + "\n");

  BinaryRun updated = g.run({"baseline", "--update", "--config", g.config()});
  EXPECT_EQ(updated.out, "tidewall: baseline updated — 1 entries (+0 newly absorbed, −0 resolved)\n");

  // A file size limit of zero makes every write fail, for root too (directory permissions would
  // not stop root). The shell ignores the limit's signal, so the write returns its error instead.
  std::string before = g.repo.read(".tidewall/baseline.json");
  // The fixture's home, repo, PATH and extra variables are reused, so the wrapped binary sees the
  // same environment as g.run.
  BinaryEnv env{g.home.path(), g.repo.path(), g.path_env, g.extra_env};
  // sh passes TIDEWALL_BIN as $0, and exec replaces the shell, so the limit and the ignored signal
  // carry over to the binary.
  BinaryRun failed = run_program("sh",
                                 {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"", TIDEWALL_BIN, "baseline",
                                  "--update", "--config", g.config()},
                                 env);
  // An I/O failure exits with 1, unlike the refusals above, which exit with 2.
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  // The AST stage cannot write its own project file either, and says so before the error.
  EXPECT_TRUE(failed.err.starts_with("⚠ TIDEWALL: ast-grep failed: write ")) << failed.err;
  EXPECT_TRUE(failed.err.ends_with("\ntidewall: io: write " + path() + ": File too large\n")) << failed.err;
  EXPECT_EQ(g.repo.read(".tidewall/baseline.json"), before) << "a failed write keeps the old baseline";
  for (const auto& entry : std::filesystem::directory_iterator(g.repo.path() / ".tidewall")) {
    // The write goes through a temporary file beside baseline.json, and that file must be gone
    // after the failure.
    EXPECT_FALSE(entry.path().filename().string().starts_with(".baseline.json.tmp")) << "no temporary file is left";
  }
}

}  // namespace
}  // namespace tidewall::testing

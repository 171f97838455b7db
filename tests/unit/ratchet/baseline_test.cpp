/*
 * Tests the baseline, a JSON map from finding fingerprints to rule id and file that absorbs
 * findings already known. write_baseline emits fixed formatting with keys sorted. load_baseline
 * treats a missing file as no baseline and reports shape errors in fixed wording.
 * read_plain_baseline must agree with the full reader on whatever it accepts. build_entries,
 * prune_entries and compare_update manage entries from findings. apply_baseline matches findings
 * by line_hash, looking through staged renames in the staged scope.
 */
#include "ratchet/baseline.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ratchet/fingerprint.hpp"
#include "support/environment.hpp"
#include "support/temp_repo.hpp"
#include "util/text.hpp"

namespace tidewall::ratchet {
namespace {

using testing::kEnv;

using model::ScanScope;
using model::Violation;
using model::Violations;

// Only rule, file, snippet and line vary between findings; message is the trimmed snippet. The
// tests below show the fingerprint ignores the line and whitespace around the snippet but not the
// rule, file or snippet text.
Violation finding(std::string rule, std::string file, std::string snippet, uint32_t line = 1) {
  Violation v;
  v.ruleId = std::move(rule);
  v.severity = "high";
  v.file = std::move(file);
  v.snippet = std::move(snippet);
  v.message = std::string(util::trim(v.snippet));
  v.resolution = "fix it";
  v.engine = "regex";
  v.line = line;
  return v;
}

// Only the root and the baseline path are set; everything else keeps its default.
config::ResolvedConfig make_config(const std::string& repo_root, const std::string& baseline_path) {
  config::ResolvedConfig config;
  config.repoRoot = repo_root;
  config.baselinePath = baseline_path;
  return config;
}

TEST(WriteBaseline, ExactBytesAndRoundTrip) {
  testing::TempDir dir;
  const std::string path = dir.str() + "/baseline.json";
  // Given out of order, the entries are written sorted by fingerprint, and non-ASCII paths are
  // written as raw UTF-8.
  BaselineEntries entries{
      {"fedcba9876543210", {"no-console", "src/ünï.ts"}},
      {"0123456789abcdef", {"as-any-cast", "src/a.ts"}},
  };
  auto written = write_baseline(path, entries, "2024-03-05T07:08:09.123Z");
  ASSERT_TRUE(written) << written.error();
  // The returned value is the number of entries written.
  EXPECT_EQ(*written, 2u);
  EXPECT_EQ(dir.read("baseline.json"), R"({
  "version": 1,
  "generated": "2024-03-05T07:08:09.123Z",
  "entries": {
    "0123456789abcdef": {
      "ruleId": "as-any-cast",
      "file": "src/a.ts"
    },
    "fedcba9876543210": {
      "ruleId": "no-console",
      "file": "src/ünï.ts"
    }
  }
}
)");

  auto loaded = load_baseline(path);
  ASSERT_TRUE(loaded) << loaded.error();
  // Reading the file back gives the same map, wrapped as a present baseline.
  EXPECT_EQ(*loaded, std::optional(entries));
}

TEST(WriteBaseline, EmptyEntriesAndReplacement) {
  testing::TempDir dir;
  const std::string path = dir.str() + "/baseline.json";
  dir.write("baseline.json", "old content that is not JSON");
  // Earlier content is replaced whatever it was, even text that is not JSON.
  auto written = write_baseline(path, {}, "1970-01-01T00:00:00.000Z");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, 0u);
  EXPECT_EQ(dir.read("baseline.json"),
            "{\n  \"version\": 1,\n  \"generated\": \"1970-01-01T00:00:00.000Z\",\n  \"entries\": {}\n}\n");
}

TEST(WriteBaseline, FailureIsTheErrorText) {
  testing::TempDir dir;
  auto written = write_baseline(dir.str() + "/no-such-dir/baseline.json", {}, "1970-01-01T00:00:00.000Z");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, util::CoreError::Kind::io);
  // A missing parent directory is an io error whose detail carries the system error text.
  EXPECT_NE(written.error().detail.find("No such file or directory"), std::string::npos) << written.error();
}

TEST(LoadBaseline, MissingFile) {
  testing::TempDir dir;
  // Both an empty path and an absent file load as nullopt: success, with no baseline.
  for (const std::string& path : {std::string(), dir.str() + "/baseline.json"}) {
    auto set = load_baseline(path);
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(*set, std::nullopt) << "no file at all";
  }
}

TEST(LoadBaseline, ReaderErrors) {
  struct Case {
    std::string_view name, text, error;
  };
  // Each detail is compared exactly. A top-level array or an object without "entries" reads as
  // "entries is not an object". The two-element array form is accepted, but any other length is
  // refused, with different wording for too few and too many.
  constexpr Case kCases[] = {
      {"entries is an array", R"({"entries": []})", R"("entries" is not an object)"},
      {"no entries", R"({"version": 1})", R"("entries" is not an object)"},
      {"empty object", "{}", R"("entries" is not an object)"},
      {"top level array", R"([{"entries": {}}])", R"("entries" is not an object)"},
      {"missing ruleId", R"({"entries": {"a": {"ruleId": "r", "file": "f"}, "b": {"file": "f"}}})",
       "missing field `ruleId`"},
      {"ruleId twice", R"({"entries": {"a": {"ruleId": "r", "ruleId": "s", "file": "f"}}})",
       "duplicate field `ruleId`"},
      {"number for file", R"({"entries": {"a": {"ruleId": "r", "file": 3}}})",
       "invalid type: integer `3`, expected a string"},
      {"object for ruleId", R"({"entries": {"a": {"ruleId": {"deep": [[1]]}, "file": "f"}}})",
       "invalid type: map, expected a string"},
      {"entry is a number", R"({"entries": {"a": 5}})", "invalid type: integer `5`, expected struct BaselineEntry"},
      {"entry is a string", R"({"entries": {"a": "r\"x"}})",
       R"(invalid type: string "r\"x", expected struct BaselineEntry)"},
      {"short array", R"({"entries": {"a": ["r"]}})",
       "invalid length 1, expected struct BaselineEntry with 2 elements"},
      {"long array", R"({"entries": {"a": ["r", "f", "x"]}})", "invalid length 3, expected fewer elements in array"},
      {"null in array", R"({"entries": {"a": ["r", null]}})", "invalid type: null, expected a string"},
  };
  testing::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dir.write("baseline.json", c.text);
    auto set = load_baseline(dir.str() + "/baseline.json");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().detail, c.error);
  }
}

TEST(LoadBaseline, SyntaxAndReadErrors) {
  testing::TempDir dir;
  dir.write("baseline.json", "{\n  \"entries\": {\n");
  auto broken = load_baseline(dir.str() + "/baseline.json");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().detail.ends_with(" at line 3 column 1")) << broken.error();

  std::filesystem::create_directories(dir.path() / "dir.json");
  auto unreadable = load_baseline(dir.str() + "/dir.json");
  ASSERT_FALSE(unreadable);
  // A read failure's detail is just the system error text.
  EXPECT_EQ(unreadable.error().detail, "Is a directory");
}

TEST(LoadBaseline, AcceptedForms) {
  testing::TempDir dir;
  // Unknown members of any shape are ignored, version is not checked, the array and object entry
  // forms both work, field order is free, extra fields are skipped, and a repeated key keeps its
  // last value.
  dir.write("baseline.json", R"({
    "version": 7, "generated": null, "note": {"x": [1, 2]},
    "entries": {
      "k1": ["r1", "src/a.ts"],
      "k2": {"file": "src/b.ts", "ruleId": "r2", "comment": {"any": "thing"}},
      "k3": {"ruleId": "old", "file": "x"},
      "k3": {"ruleId": "r3", "file": "src/c.ts"}
    }
  })");
  auto set = load_baseline(dir.str() + "/baseline.json");
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(*set, std::optional(BaselineEntries{
                      {"k1", {"r1", "src/a.ts"}}, {"k2", {"r2", "src/b.ts"}}, {"k3", {"r3", "src/c.ts"}}}));
}

// The plain reader serves every commit; whatever it reads must be what the full reader reads, and
// whatever it cannot be sure of must be left to the full reader.
TEST(ReadPlainBaseline, ReadsThePlainFormAsTheFullReaderDoes) {
  struct Case {
    std::string_view name, text;
    bool plain;  // whether the plain reader takes it
  };
  // The plain reader takes only a flat top-level object of scalars with an "entries" object of
  // object entries. It accepts escapes that decode to ASCII, valid raw UTF-8, and plain integers
  // that fit. It declines arrays, nesting, wider escapes, fractions, leading zeros, a byte-order
  // mark, and a repeated "entries" or field.
  constexpr Case kCases[] = {
      {"as written", R"({"version": 1, "generated": "t", "entries": {"k": {"ruleId": "r", "file": "src/ü.ts"}}})",
       true},
      {"no entries at all", R"({"version": 1, "generated": "t", "entries": {}})", true},
      {"a fingerprint twice: the later wins",
       R"({"entries": {"k": {"ruleId": "old", "file": "x"}, "j": {"ruleId": "r", "file": "f"}, "k": {"ruleId": "new", "file": "y"}}})",
       true},
      {"a broken entry replaced by a later one",
       R"({"entries": {"k": {"file": "x"}, "k": {"ruleId": "r", "file": "f"}}})", false},
      {"other plain members",
       R"({"note": null, "n": -3, "z": 0, "b": true, "f": false, "entries": {"k": {"ruleId": "r", "file": "f", "why": 2}}})",
       true},
      {"escapes that stand for ASCII", R"({"entries": {"k\u0041\/": {"ruleId": "r\"q\t", "file": "a\\b\n\u0000"}}})",
       true},
      {"raw UTF-8", "{\"entries\": {\"k\": {\"ruleId\": \"r\", \"file\": \"src/caf\xc3\xa9 \xe2\x98\x83.ts\"}}}", true},
      {"an escape beyond ASCII", R"({"entries": {"k\u00e9": {"ruleId": "r", "file": "f"}}})", false},
      {"a surrogate pair", R"({"entries": {"k": {"ruleId": "r", "file": "\ud83d\ude80"}}})", false},
      {"invalid UTF-8", "{\"entries\": {\"k\": {\"ruleId\": \"r\", \"file\": \"caf\xe9\"}}}", false},
      {"an encoded surrogate", "{\"entries\": {\"k\": {\"ruleId\": \"r\", \"file\": \"\xed\xa0\x80\"}}}", false},
      {"a raw control character", "{\"entries\": {\"k\": {\"ruleId\": \"r\", \"file\": \"a\tb\"}}}", false},
      {"a fraction", R"({"version": 1.5, "entries": {}})", false},
      {"a leading zero", R"({"version": 01, "entries": {}})", false},
      {"a long number", R"({"version": 12345678901234567890, "entries": {}})", false},
      {"a word that is not a literal", R"({"version": nulls, "entries": {}})", false},
      {"a byte-order mark", "\xef\xbb\xbf{\"entries\": {}}", false},
      {"a comma too many", R"({"entries": {"k": {"ruleId": "r", "file": "f"},}})", false},
      {"a NUL after the document", std::string_view("{\"entries\": {}}\0", 16), false},
      {"an entry as an array", R"({"entries": {"k": ["r", "f"]}})", false},
      {"a nested member", R"({"note": {"x": [1]}, "entries": {}})", false},
      {"entries twice", R"({"entries": {}, "entries": {"k": {"ruleId": "r", "file": "f"}}})", false},
      {"entries not an object", R"({"entries": []})", false},
      {"no entries member", R"({"version": 1})", false},
      {"a field twice", R"({"entries": {"k": {"ruleId": "r", "ruleId": "s", "file": "f"}}})", false},
      {"a missing field", R"({"entries": {"k": {"ruleId": "r"}}})", false},
      {"a field of another kind", R"({"entries": {"k": {"ruleId": "r", "file": 3}}})", false},
      {"a number out of range", R"({"version": 1e400, "entries": {}})", false},
      {"text after the document", R"({"entries": {}} x)", false},
      {"not an object", R"([])", false},
      {"empty text", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::optional<BaselineEntries> plain = read_plain_baseline(c.text);
    util::Result<BaselineEntries> full = read_baseline_document(c.text);
    // Whenever the plain reader accepts a text, the full reader must also succeed and give the
    // same map.
    EXPECT_EQ(plain.has_value(), c.plain);
    if (plain) {
      ASSERT_TRUE(full) << full.error();
      EXPECT_EQ(*plain, *full);
    }
    // parse_baseline must match the full reader in success, value and error detail for every case,
    // accepted by the plain reader or not.
    util::Result<BaselineEntries> combined = parse_baseline(c.text);
    EXPECT_EQ(combined.has_value(), full.has_value());
    if (combined && full) {
      EXPECT_EQ(*combined, *full);
    } else if (!combined && !full) {
      EXPECT_EQ(combined.error().detail, full.error().detail);
    }
  }
}

TEST(BuildEntries, OneEntryPerFingerprint) {
  Violation a = finding("r", "src/a.ts", "  bad();", 3);
  Violation a_again = finding("r", "src/a.ts", "bad();", 40);
  Violation b = finding("s", "src/b.ts", "worse();");
  BaselineEntries entries = build_entries({a, a_again, b});
  // a and a_again differ only in indentation and line, so they share one fingerprint and one
  // entry.
  EXPECT_EQ(entries, (BaselineEntries{{line_hash(a), {"r", "src/a.ts"}}, {line_hash(b), {"s", "src/b.ts"}}}));
}

TEST(PruneEntries, KeepsOnlyLiveFingerprints) {
  Violation live = finding("r", "src/a.ts", "bad();", 3);
  Violation gone = finding("r", "src/a.ts", "fixed();", 4);
  BaselineEntries loaded = build_entries({live, gone});
  // A key that no finding produces, standing for an entry written by hand.
  loaded.emplace("0000000000000000", BaselineEntry{"hand", "written"});

  Violation live_moved = live;
  live_moved.line = 30;
  PruneResult pruned = prune_entries(loaded, {live_moved, finding("new", "src/n.ts", "never baselined")});
  EXPECT_EQ(pruned.removed, 2u);
  EXPECT_EQ(pruned.kept, build_entries({live}));
}

TEST(CompareUpdate, CountsAndSummary) {
  Violation kept = finding("old", "src/a.ts", "kept();");
  Violation resolved = finding("old", "src/a.ts", "resolved();");
  // The last key matches no finding, so it counts as resolved.
  std::set<std::string> prior{line_hash(kept), line_hash(resolved), "ffffffffffffffff"};

  Violations current{
      kept,
      finding("x", "src/a.ts", "one();", 1),
      finding("x", "src/a.ts", "one();", 9),  // the same fingerprint counts once
      finding("x", "src/b.ts", "two();"),
      finding("y", "src/c.ts", "three();"),
  };
  // absorbed counts distinct current fingerprints missing from prior: one(), two(), three() = 3.
  // resolved counts prior keys missing from current: resolved() and the unknown key = 2. The
  // summary groups absorbed fingerprints by rule: x×2, y×1.
  UpdateComparison cmp = compare_update(prior, current);
  EXPECT_EQ(cmp.absorbed, 3u);
  EXPECT_EQ(cmp.resolved, 2u);
  EXPECT_EQ(cmp.summary, "x×2, y×1");
}

TEST(CompareUpdate, SummaryKeepsFiveRulesByCountThenId) {
  Violations current;
  auto add = [&](const std::string& rule, int n) {
    for (int i = 0; i < n; ++i) current.push_back(finding(rule, "src/a.ts", rule + std::to_string(i)));
  };
  add("zeta", 1);
  add("alpha", 1);
  add("mid", 3);
  add("beta", 2);
  add("Cap", 1);
  add("delta", 1);
  add("eps", 1);
  UpdateComparison cmp = compare_update({}, current);
  EXPECT_EQ(cmp.absorbed, 10u);
  EXPECT_EQ(cmp.resolved, 0u);
  // Order is by count descending, then id in byte order, so "Cap" sorts before "alpha". Of the
  // five rules with one finding, only the first three fit after mid and beta.
  EXPECT_EQ(cmp.summary, "mid×3, beta×2, Cap×1, alpha×1, delta×1");
}

TEST(CompareUpdate, NoChange) {
  Violations current{finding("r", "src/a.ts", "a();"), finding("r", "src/a.ts", "b();")};
  std::set<std::string> prior;
  for (const auto& [key, entry] : build_entries(current)) prior.insert(key);
  UpdateComparison cmp = compare_update(prior, current);
  EXPECT_EQ(cmp.absorbed, 0u);
  EXPECT_EQ(cmp.resolved, 0u);
  // Nothing absorbed and nothing resolved gives an empty summary.
  EXPECT_EQ(cmp.summary, "");
}

TEST(ApplyBaseline, AbsorbsKnownFindingsInOrder) {
  testing::TempDir dir;
  const std::string path = dir.str() + "/baseline.json";
  Violation old = finding("r", "src/a.ts", "  legacy();", 10);
  ASSERT_TRUE(write_baseline(path, build_entries({old}), "2024-03-05T07:08:09.123Z"));

  Violation moved = finding("r", "src/a.ts", "\tlegacy();   ", 55);
  Violation twin = finding("r", "src/a.ts", "legacy();", 56);
  Violation changed = finding("r", "src/a.ts", "legacy(1);", 57);
  Violation other_file = finding("r", "src/b.ts", "legacy();", 10);
  Violation fresh = finding("s", "src/a.ts", "fresh();", 1);

  // One entry absorbs both moved and twin, which have the same trimmed snippet, so absorbed is 2.
  // remaining keeps the input order of the rest: changed differs in snippet, other_file in file,
  // and fresh was never baselined.
  BaselineOutcome outcome =
      apply_baseline({changed, moved, fresh, twin, other_file}, make_config(dir.str(), path), kEnv, ScanScope::file);
  EXPECT_EQ(outcome.absorbed, 2u);
  EXPECT_EQ(outcome.remaining, (Violations{changed, fresh, other_file}));
  EXPECT_TRUE(outcome.warnings.empty());
}

TEST(ApplyBaseline, Warnings) {
  testing::TempDir dir;
  const std::string path = dir.str() + "/baseline.json";
  const Violations one{finding("r", "src/a.ts", "x();")};

  // A missing baseline with findings to report gives a warning pointing at the baseline command.
  BaselineOutcome missing = apply_baseline(one, make_config(dir.str(), path), kEnv, ScanScope::staged);
  EXPECT_EQ(missing.remaining, one);
  EXPECT_EQ(missing.warnings,
            std::vector<std::string>{"no baseline — run: tidewall baseline --config <config> to absorb pre-existing "
                                     "violations"});

  // With no findings there is nothing to absorb, so a missing baseline raises no warning.
  BaselineOutcome nothing_to_block = apply_baseline({}, make_config(dir.str(), path), kEnv, ScanScope::staged);
  EXPECT_TRUE(nothing_to_block.warnings.empty());

  // A malformed file absorbs nothing, even the entries it would have had.
  dir.write("baseline.json", R"({"entries": [{"ruleId": "r", "file": "src/a.ts"}]})");
  BaselineOutcome malformed = apply_baseline(one, make_config(dir.str(), path), kEnv, ScanScope::staged);
  EXPECT_EQ(malformed.remaining, one);
  EXPECT_EQ(malformed.absorbed, 0u);
  EXPECT_EQ(malformed.warnings,
            std::vector<std::string>{
                R"(baseline.json malformed ("entries" is not an object) — treating as EMPTY (everything is new))"});
}

TEST(ApplyBaseline, FollowsStagedRenames) {
  testing::TempRepo repo;
  const std::string body = "export function legacy() {\n  return eval('1');\n}\n";
  repo.write_and_stage("src/a.ts", body);
  repo.commit();
  const std::string path = repo.str() + "/.tidewall/baseline.json";
  std::filesystem::create_directories(repo.path() / ".tidewall");
  Violation before = finding("no-eval", "src/a.ts", "  return eval('1');", 2);
  ASSERT_TRUE(write_baseline(path, build_entries({before}), "2024-03-05T07:08:09.123Z"));
  config::ResolvedConfig config = make_config(repo.str(), path);

  repo.git({"mv", "src/a.ts", "src/b.ts"});
  // The map goes from the staged new path to the committed old path.
  EXPECT_EQ(read_staged_renames(repo.str(), kEnv), (RenameMap{{"src/b.ts", "src/a.ts"}}));

  Violation after = before;
  after.file = "src/b.ts";
  // The entry was recorded under src/a.ts, yet the finding on src/b.ts is absorbed through the
  // staged rename.
  BaselineOutcome staged = apply_baseline({after}, config, kEnv, ScanScope::staged);
  EXPECT_EQ(staged.absorbed, 1u);
  EXPECT_TRUE(staged.remaining.empty());

  // Renames are only looked through in the staged scope.
  BaselineOutcome file = apply_baseline({after}, config, kEnv, ScanScope::file);
  EXPECT_EQ(file.remaining, Violations{after});

  // Renames the caller read with the staged list are used as given, whatever bytes a path holds.
  Violation odd = before;
  odd.file = "src/tab\there\nb.ts";
  const std::vector<git::Rename> given{{"src/a.ts", odd.file, 87}};
  // The optional last argument supplies the renames directly.
  BaselineOutcome through_given = apply_baseline({odd}, config, kEnv, ScanScope::staged, &given);
  EXPECT_EQ(through_given.absorbed, 1u);
  EXPECT_TRUE(through_given.remaining.empty());

  // Once the rename is committed it is no longer seen: the finding is new.
  repo.commit("rename");
  // Once the rename is committed there is no staged rename left to read.
  EXPECT_TRUE(read_staged_renames(repo.str(), kEnv).empty());
  BaselineOutcome committed = apply_baseline({after}, config, kEnv, ScanScope::staged);
  EXPECT_EQ(committed.remaining, Violations{after});
}

TEST(ReadStagedRenames, OutsideGitIsEmpty) {
  testing::TempDir dir;
  // Outside a repository the result is an empty map, not an error.
  EXPECT_TRUE(read_staged_renames(dir.str(), kEnv).empty());
}

}  // namespace
}  // namespace tidewall::ratchet

// The committed versions of the baseline and the reading of commit times.
#include "audit/baseline_history.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "audit/git_facts.hpp"
#include "audit/history.hpp"
#include "support/dated_commits.hpp"
#include "support/environment.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::audit {

// Lets gtest print a snapshot as its hash, commit time and entry count when a comparison of
// snapshots fails.
void PrintTo(const BaselineSnapshot& s, std::ostream* os) { *os << s.hash << " " << s.committed << " " << s.entries; }

namespace {

using testing::kEnv;

TEST(ParseCommitTime, ReadsTheTimeAsWritten) {
  struct Case {
    std::string_view text;
    std::optional<double> millis;
  };
  // The fraction of a second is dropped, so .999 still gives exactly 86,400,000. Blank space
  // around the text is trimmed. February 30 rolls over to the same value as March 1, but day 32
  // and months 0 and 13 are refused. The +01:00, -05:00 and Z forms of 10:20:30 all give the same
  // number, so the offset is not applied. Hour, minute and second are summed without range checks:
  // 25:61:99 gives 90,000,000 + 3,660,000 + 99,000. A space in place of T, missing seconds,
  // non-digit seconds, a wrong layout and empty text give no value.
  const Case cases[] = {
      {"1970-01-02T00:00:00.999Z", 86'400'000.0},
      {"1970-01-01T00:00:00Z", 0.0},
      {"  1970-01-01T01:02:03+00:00\n", 3'723'000.0},
      {"2024-02-30T00:00:00Z", 1'709'251'200'000.0},  // day 30 passes, it is 1 March
      {"2024-03-01T00:00:00Z", 1'709'251'200'000.0},
      {"2025-03-04T10:20:30+01:00", 1'741'083'630'000.0},
      {"2025-03-04T10:20:30-05:00", 1'741'083'630'000.0},
      {"2025-03-04T10:20:30Z", 1'741'083'630'000.0},
      {"1969-12-31T00:00:00Z", -86'400'000.0},
      {"1970-01-01T25:61:99Z", 25 * 3'600'000.0 + 61 * 60'000.0 + 99'000.0},  // not range-checked
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-00-10T00:00:00Z", std::nullopt},
      {"2024-01-32T00:00:00Z", std::nullopt},
      {"2024-01-01 00:00:00", std::nullopt},
      {"2024-01-01T00:00", std::nullopt},
      {"2024-01-01T00:00:xxZ", std::nullopt},
      {"2024-01T00:00:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_commit_time(c.text), c.millis);
  }
}

// The document reader's answer, the one the counting reader must give for every text.
std::optional<size_t> entries_from_document(std::string_view text) {
  // The full JSON reader. A text it cannot parse gives no count.
  auto doc = util::parse_json(text);
  if (!doc) return std::nullopt;
  // find is called only on an object. For any other top level, member is set to end() so the check
  // below can compare against it.
  auto member = doc->is_object() ? doc->find("entries") : doc->end();
  // Counts the members of "entries" only when both the top level and "entries" are objects. Any
  // other shape counts 0, not nothing.
  return doc->is_object() && member != doc->end() && member->is_object() ? member->size() : 0;
}

TEST(CountBaselineEntries, AnswersAsTheDocumentReader) {
  using namespace std::string_literals;
  struct Case {
    std::string_view name;
    std::string text;
    std::optional<size_t> entries;
  };
  const Case cases[] = {
      {"plain", R"({"version":1,"entries":{"a":{"ruleId":"r","file":"f"},"b":["r","f"]}})", 2},
      {"empty entries", R"({"entries":{}})", 0},
      {"no entries", R"({"version":1})", 0},
      {"entries is an array", R"({"entries":[{"a":1},{"b":2}]})", 0},
      {"entries is text", R"({"entries":"x"})", 0},
      {"repeated key counts once", R"({"entries":{"a":1,"a":2,"b":3}})", 2},
      {"repeated entries: the last counts", R"({"entries":{"a":1,"b":2},"entries":{"c":3}})", 1},
      {"repeated entries: the last is no object", R"({"entries":{"a":1},"entries":null})", 0},
      {"nested entries keys are not counted", R"({"x":{"entries":{"a":1}},"entries":{"b":{"entries":{"c":1}}}})", 1},
      {"entries repeated inside entries", R"({"entries":{"a":1,"entries":{"b":1,"c":2},"d":[{"e":1}]}})", 3},
      {"entries then another member", R"({"entries":{"a":1,"b":2},"version":{"c":3}})", 2},
      {"entries given an object, then an array", R"({"entries":{"a":1},"entries":[{"b":1}]})", 0},
      {"entries given an array, then an object", R"({"entries":[{"b":1}],"entries":{"a":1,"c":{}}})", 2},
      {"escaped names are one name", R"({"entries":{"a":1,"\u0061":2,"\n":3}})", 2},
      {"entries spelt with an escape", R"({"entri\u0065s":{"a":1}})", 1},
      {"escapes in values", R"({"entries":{"a":"x\"y\\\/\b\f\n\r\t","b":["\u00e9"]}})", 2},
      {"an escaped entry name given twice", R"({"entries":{"a\"b":1,"a\"b":2}})", 1},
      {"numbers", R"({"entries":{"a":-0.5,"b":0,"c":123456789012345678901234567890,"d":-1.25e3}})", 4},
      {"literals and white space", "\t{ \"entries\" : { \"a\" : [ true , false , null ] } }\r\n", 1},
      {"names outside ASCII", "{\"entries\":{\"\xc3\xa9\":1,\"e\":2}}", 2},
      {"byte order mark", "\xef\xbb\xbf{\"entries\":{\"a\":1}}", 1},
      {"top level is an array", R"([{"entries":{"a":1}}])", 0},
      {"top level is a number", "42", 0},
      {"white space around", " \r\n{\"entries\":{\"a\":1}}\n\n", 1},
      {"a NUL is not JSON", "{\"entries\":{\"a\":1}}\0trailing"s, std::nullopt},
      {"trailing text", R"({"entries":{}} x)", std::nullopt},
      {"truncated", R"({"entries":{"a":)", std::nullopt},
      {"number out of range", R"({"entries":{"a":1e400}})", std::nullopt},
      {"invalid UTF-8 in a name", "{\"entries\":{\"\xff\":1}}", std::nullopt},
      {"nesting at the limit", std::string(512, '[') + std::string(512, ']'), 0},
      {"nesting past the limit", "{\"entries\":" + std::string(512, '[') + std::string(512, ']') + "}", std::nullopt},
      {"leading zero", R"({"entries":{"a":01}})", std::nullopt},
      {"bare decimal point", R"({"entries":{"a":1.}})", std::nullopt},
      {"lone minus", R"({"entries":{"a":-}})", std::nullopt},
      {"cut literal", R"({"entries":{"a":nul}})", std::nullopt},
      {"raw tab inside a string", "{\"entries\":{\"a\":\"x\ty\"}}", std::nullopt},
      {"unknown escape", R"({"entries":{"a":"\x"}})", std::nullopt},
      {"trailing comma", R"({"entries":{"a":1,}})", std::nullopt},
      {"missing colon", R"({"entries":{"a" 1}})", std::nullopt},
      {"comment", "{\"entries\":{}} // note", std::nullopt},
      {"empty", "", std::nullopt},
      {"not JSON", "not json {", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count_baseline_entries(c.text), c.entries);
    // Checks the table against the full reader too, so an expected value cannot drift away from
    // it.
    EXPECT_EQ(entries_from_document(c.text), c.entries) << "the table itself agrees with the document reader";
  }
}

// What one `git show` per version answers, the reading the batched one must match.
std::vector<BaselineSnapshot> history_one_show_each(const testing::TempRepo& repo, const std::string& rel) {
  // git log prints newest first. Inserting each version at the front makes the result oldest
  // first, the order baseline_history returns.
  std::vector<BaselineSnapshot> history;
  std::string log(util::trim(git_text(repo.str(), {"log", "--format=%H %cI", "--", rel}, kEnv)));
  for (std::string_view line : util::split_lines(log)) {
    // Each log line is "<hash> <ISO committer time>". The hash runs to the first space and the
    // time is everything after it.
    std::string hash(line.substr(0, line.find(' ')));
    std::string committed(line.substr(line.find(' ') + 1));
    auto doc = util::parse_json(git_text(repo.str(), {"show", hash + ":" + rel}, kEnv));
    // A version the JSON reader refuses is skipped rather than counted as 0.
    if (!doc) continue;
    size_t entries =
        doc->is_object() && doc->contains("entries") && (*doc)["entries"].is_object() ? (*doc)["entries"].size() : 0;
    history.insert(history.begin(), {hash, committed, entries});
  }
  return history;
}

TEST(BaselineHistory, EveryCommittedVersionOldestFirst) {
  testing::TempRepo repo;
  // A name with a space and double quotes checks that the path reaches git intact both ways.
  const std::string rel = ".tidewall/base line \"x\".json";
  auto commit = [&](std::string_view content, double days_ago) {
    testing::write_commit_at(repo, rel, content, days_ago);
  };
  // Each commit is dated by days_ago, so these run oldest first, from 50 days ago down to 7.
  commit("{\"version\":1,\"entries\":{\"a\":{},\"b\":{},\"c\":{}}}\n", 50);
  commit("{\"entries\":{\"a\":{},\"b\":{}}}", 40);          // no final line feed
  commit("not json {", 30);                                 // skipped
  commit("{\r\n  \"entries\": {\"a\": {}}\r\n}\r\n", 20);   // CRLF
  commit("{\"entries\":[1,2]}\n", 15);                      // no object: 0 entries
  commit(std::string("{\"entries\":{\"\xff\":1}}\n"), 12);  // invalid UTF-8 inside a key
  // Built with an explicit length of 16 so the NUL and the line feed after it stay in the content;
  // built from the literal alone, the string would end at the NUL.
  commit(std::string("{\"entries\":{}}\0\n", 16), 11);      // a NUL byte: not JSON, skipped
  commit("", 10);                                           // empty file: skipped
  commit("[]\n\n\n", 9);                                    // top level not an object
  // Stages the deletion, which the next commit_at records eight days ago.
  repo.git({"rm", "-q", "--", rel});
  testing::commit_at(repo, 8, "Dev", "delete");  // deleted: skipped
  commit("{\"entries\":{\"z\":{}}}\n", 7);       // recreated

  std::vector<BaselineSnapshot> history = baseline_history(repo.str(), repo.str() + "/" + rel, kEnv);
  std::vector<size_t> entries;
  for (const BaselineSnapshot& s : history) entries.push_back(s.entries);
  // Seven of the eleven commits are left. The ones not JSON, holding a NUL, empty, or deleting the
  // file drop out, while an array under entries and a top-level array each count 0.
  EXPECT_EQ(entries, (std::vector<size_t>{3, 2, 1, 0, 1, 0, 1}));
  EXPECT_EQ(history, history_one_show_each(repo, rel)) << "the batched read answers what one show per version does";
  ASSERT_FALSE(history.empty());
  // 40 characters, so the hash is the full one, not an abbreviation.
  EXPECT_EQ(history.front().hash.size(), 40u);
  // The commit time must be in the form parse_commit_time reads.
  EXPECT_TRUE(parse_commit_time(history.front().committed).has_value()) << history.front().committed;
}

// A baseline of `n` entries in the compact form.
std::string version(int n) {
  std::string entries;
  for (int i = 0; i < n; ++i) entries += fmt::format("{}\"{:04}\":{{}}", i == 0 ? "" : ",", i);
  return fmt::format("{{\"entries\":{{{}}}}}\n", entries);
}

// The text report reads only the versions at the ends: they must be the first and the last of
// the whole history, also when a version at an end is not JSON.
TEST(BaselineHistory, TheEndsAreTheWholeHistorysFirstAndLast) {
  const std::string rel = ".tidewall/baseline.json";
  struct Case {
    std::string_view name;
    std::vector<std::string> contents;  // oldest first
    std::vector<size_t> ends;           // entries of the versions read
  };
  const Case cases[] = {
      {"never committed", {}, {}},
      {"one version", {version(3)}, {3}},
      {"two versions", {version(3), version(1)}, {3, 1}},
      {"many, both ends JSON", {version(5), "not json {", version(4), version(2)}, {5, 2}},
      {"the newest is not JSON", {version(5), version(4), version(3), "not json {"}, {5, 3}},
      {"the oldest is not JSON", {"", version(4), version(3), version(1)}, {4, 1}},
      {"only one is JSON", {"x", version(2), "y", "z"}, {2}},
      {"none is JSON", {"x", "y", "z"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    // A commit of another file 60 days ago gives the repository history before any baseline
    // version.
    testing::write_commit_at(repo, "src/a.ts", "a\n", 60);
    double days_ago = 50;
    // days_ago-- dates the versions 50, 49, 48 … days ago, one day apart, oldest first.
    for (const std::string& content : c.contents) testing::write_commit_at(repo, rel, content, days_ago--);
    std::string path = repo.str() + "/" + rel;
    std::vector<BaselineSnapshot> all = baseline_history(repo.str(), path, kEnv);
    // A 90-day window ending now, which holds every commit made here.
    AuditWindow window{.days = 90, .end = {}, .now = testing::epoch_days_ago(0)};
    History pass = read_history(repo.str(), window, kEnv);
    const History* const tips[] = {nullptr, &pass};  // the walk, and the pass standing in for it
    for (const History* tip : tips) {
      // Versions::ends asks for only the oldest and newest versions that parse. In "the newest is
      // not JSON" the answer is {5, 3}, so an end that fails to parse gives way to the nearest one
      // that parses. A single readable version is returned once, and none gives an empty list.
      std::vector<BaselineSnapshot> ends = baseline_history(repo.str(), path, kEnv, tip, Versions::ends);
      std::vector<size_t> entries;
      for (const BaselineSnapshot& s : ends) entries.push_back(s.entries);
      EXPECT_EQ(entries, c.ends);
      // When no version parses there are no ends to compare.
      if (all.empty()) continue;
      ASSERT_FALSE(ends.empty());
      // The ends must equal the first and last snapshots of the full walk, hash and time included,
      // not just the counts.
      EXPECT_EQ(ends.front(), all.front());
      EXPECT_EQ(ends.back(), all.back());
    }
  }
}

TEST(BaselineHistory, NeverCommittedOrNoRepository) {
  testing::TempRepo repo;
  testing::write_commit_at(repo, "src/a.ts", "a\n", 1);
  // The file is written but never committed, so it has no history even though it exists on disk.
  repo.write(".tidewall/baseline.json", "{\"entries\":{}}");
  EXPECT_TRUE(baseline_history(repo.str(), repo.str() + "/.tidewall/baseline.json", kEnv).empty());

  testing::TempDir dir;
  dir.write(".tidewall/baseline.json", "{\"entries\":{}}");
  // A plain folder that is not a repository also gives an empty history rather than an error.
  EXPECT_TRUE(baseline_history(dir.str(), dir.str() + "/.tidewall/baseline.json", kEnv).empty());
}

TEST(BaselineHistory, GlobCharactersInThePathAreLiteral) {
  testing::TempRepo repo;
  // Read as a glob, b[1].json would also match b1.json. Only the one version holding one entry may
  // come back.
  testing::write_commit_at(repo, "b[1].json", "{\"entries\":{\"a\":1}}", 3);
  testing::write_commit_at(repo, "b1.json", "{\"entries\":{}}", 2);
  std::vector<BaselineSnapshot> history = baseline_history(repo.str(), repo.str() + "/b[1].json", kEnv);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].entries, 1u);
}

// The audit's history pass stands in for the baseline's own walk when it holds the whole history;
// either way the versions must be the ones the walk finds.
TEST(BaselineHistory, ThePassAnswersAsTheWalk) {
  const std::string rel = ".tidewall/baseline.json";
  struct Case {
    std::string_view name;
    std::function<void(const testing::TempRepo&)> script;
    bool whole;       // the pass holds every commit
    size_t versions;  // the walk finds
  };
  // whole tells whether the pass saw every commit. versions is how many snapshots the walk alone
  // returns.
  const Case cases[] = {
      {"one line of commits",
       [&](const testing::TempRepo& repo) {
         testing::write_commit_at(repo, "src/a.ts", "a\n", 60);
         testing::write_commit_at(repo, rel, version(3), 50);
         testing::write_commit_at(repo, "src/a.ts", "b\n", 45);
         testing::write_commit_at(repo, rel, "not json {", 40);
         testing::write_commit_at(repo, rel, version(2), 30);
         repo.git({"rm", "-q", "--", rel});
         testing::commit_at(repo, 20, "Dev", "delete");
         testing::write_commit_at(repo, rel, version(1), 10);
       },
       true, 3},
      {"the first commit holds the file and is shown without its changes",
       [&](const testing::TempRepo& repo) {
         // With log.showRoot off, git log shows the root commit without its changes. The file
         // added there must still be counted.
         repo.git({"config", "log.showRoot", "false"});
         testing::write_commit_at(repo, rel, version(4), 50);
         testing::write_commit_at(repo, rel, version(2), 40);
       },
       true, 2},
      {"a first commit without the file",
       [&](const testing::TempRepo& repo) {
         repo.git({"config", "log.showRoot", "false"});
         testing::write_commit_at(repo, "src/a.ts", "a\n", 50);
         testing::write_commit_at(repo, rel, version(2), 40);
       },
       true, 1},
      {"the path is a folder for a while",
       [&](const testing::TempRepo& repo) {
         // The path is first a folder holding x. Only its two later versions as a file are
         // counted.
         testing::write_commit_at(repo, rel + "/x", "x\n", 50);
         repo.git({"rm", "-q", "-r", "--", rel});
         testing::write_commit_at(repo, rel, version(2), 40);
         testing::write_commit_at(repo, rel, version(1), 30);
       },
       true, 2},
      {"renamed, with log.follow on",
       [&](const testing::TempRepo& repo) {
         // log.follow makes git log follow renames from the path back to old.json.
         repo.git({"config", "log.follow", "true"});
         repo.write_and_stage(".tidewall/config.toml", "");
         testing::write_commit_at(repo, "old.json", version(3), 50);
         testing::write_commit_at(repo, rel, version(5), 45);
         repo.git({"rm", "-q", "--", rel});
         testing::commit_at(repo, 44, "Dev", "delete");
         repo.git({"mv", "old.json", rel});
         testing::commit_at(repo, 40, "Dev", "rename");
         testing::write_commit_at(repo, rel, version(2), 30);
       },
       true, 2},  // following old.json, the walk never sees the first file of that name
      {"a merge",
       [&](const testing::TempRepo& repo) {
         testing::write_commit_at(repo, rel, version(3), 50);
         repo.git({"checkout", "-q", "-b", "side"});
         testing::write_commit_at(repo, rel, version(2), 45);
         repo.git({"checkout", "-q", "main"});
         testing::write_commit_at(repo, "src/a.ts", "a\n", 40);
         // GIT_COMMITTER_DATE dates the merge commit 35 days ago, in line with the other commits.
         // With a merge, the pass does not hold the whole history.
         testing::ScopedEnv date("GIT_COMMITTER_DATE", fmt::format("@{} +0000", testing::epoch_days_ago(35)));
         repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
       },
       false, 2},
      {"older than the window",
       [&](const testing::TempRepo& repo) {
         // A version 200 days old lies outside the 90-day window, so the pass is not whole, yet
         // the walk still finds both versions.
         testing::write_commit_at(repo, rel, version(3), 200);
         testing::write_commit_at(repo, rel, version(2), 40);
       },
       false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    c.script(repo);
    AuditWindow window{.days = 90, .end = {}, .now = testing::epoch_days_ago(0)};
    History pass = read_history(repo.str(), window, kEnv);
    EXPECT_EQ(pass.whole, c.whole);
    std::vector<BaselineSnapshot> walked = baseline_history(repo.str(), repo.str() + "/" + rel, kEnv);
    EXPECT_EQ(walked.size(), c.versions);
    // Handing over the pass must give exactly the walked snapshots, whether or not the pass is
    // whole.
    EXPECT_EQ(baseline_history(repo.str(), repo.str() + "/" + rel, kEnv, &pass), walked);
    // Finding the window's first commit through the pass must agree with finding it from the head
    // revision.
    EXPECT_EQ(window_start_commit(repo.str(), pass, window.start_seconds(), kEnv),
              window_start_revision(repo.str(), pass.head, window.start_seconds(), kEnv));
  }
}

}  // namespace
}  // namespace tidewall::audit

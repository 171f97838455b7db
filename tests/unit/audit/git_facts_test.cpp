// The window's history, read in one pass, on repositories with scripted dates and authors.
#include "audit/git_facts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "audit/history.hpp"
#include "support/dated_commits.hpp"
#include "support/environment.hpp"

namespace tidewall::audit {
namespace {

using testing::kEnv;

using testing::commit_at;
using testing::epoch_days_ago;
using testing::write_commit_at;

AuditWindow window_of(uint32_t days, WindowEnd end = {}) {
  return {.days = days, .end = std::move(end), .now = epoch_days_ago(0)};
}

// Each record opens with a NUL. Its header fields are split by 0x1f: hash, time, space-separated
// parents, committer date and author. A NUL and a line feed follow, then NUL-terminated paths; a
// second NUL opens the next record. The time 100 equals 01:01:40+01:00, that is 00:01:40 UTC. The
// 40-character path of 'd's sits where a hash could, yet stays a file.
TEST(ParseHistoryLog, HeadersPathsAndEmptyCommits) {
  std::string hash_a(40, 'a'), hash_b(40, 'b'), hash_c(40, 'c');
  std::string named_like_a_header(40, 'd');
  std::string text = std::string("\0", 1) + hash_a + "\x1f" + "100\x1f" + hash_b + " " + hash_c + "\x1f" +
                     "1970-01-01T01:01:40+01:00\x1f" + "Ann \x1f Lee" + std::string("\0\nsrc/x.ts\0", 11) +
                     named_like_a_header + std::string("\0\0", 2) + hash_b + "\x1f" + "200\x1f\x1f" +
                     "1970-01-01T00:03:20Z\x1f" + "Bob" + std::string("\0", 1);
  std::vector<HistoryCommit> commits = parse_history_log(text);
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0].hash, hash_a);
  EXPECT_EQ(commits[0].time, 100);
  EXPECT_EQ(commits[0].parents, (std::vector<std::string>{hash_b, hash_c}));
  EXPECT_EQ(commits[0].committed, "1970-01-01T01:01:40+01:00");
  EXPECT_EQ(commits[0].author, "Ann \x1f Lee") << "the name is the rest of the header";
  EXPECT_EQ(commits[0].files, (std::vector<std::string>{"src/x.ts", named_like_a_header}));
  EXPECT_EQ(commits[1].author, "Bob");
  EXPECT_TRUE(commits[1].parents.empty()) << "a first commit";
  EXPECT_TRUE(commits[1].files.empty());
  // An empty log yields no commits rather than one empty record.
  EXPECT_TRUE(parse_history_log("").empty());
}

// Dates are days before now and the window is 90 days. The commits inside it are at 60, 20, 10, 5
// and -3 days; the 200-day commit falls outside. That leaves five commits, and the future-dated
// one sorts first as the newest.
TEST(ReadHistory, OnePassOfTheWindow) {
  testing::TempRepo repo;
  write_commit_at(repo, "src/old.ts", "a\n", 200, "Ann");
  write_commit_at(repo, "src/app/a.ts", "1\n", 60, "Ann");
  write_commit_at(repo, "src/app/a.ts", "2\n", 20, "Bob");
  repo.write_and_stage("src/app/a.ts", "3\n");
  repo.write_and_stage("src/lib/with space.ts", "x\n");
  repo.write_and_stage("src/lib/tab\tand \"quote\".ts", "x\n");
  repo.write_and_stage("src/lib/latin\xe9.ts", "x\n");
  commit_at(repo, 10, "Ann", "several");
  commit_at(repo, 5, "Cy", "nothing", /*allow_empty=*/true);
  write_commit_at(repo, "src/app/a.ts", "4\n", -3, "Ann");  // dated in the future

  History history = read_history(repo.str(), window_of(90), kEnv);
  ASSERT_TRUE(history.available);
  // rev-parse prints the hash with a line feed, so only the first 40 characters are compared.
  EXPECT_EQ(history.head, repo.git({"rev-parse", "HEAD"}).substr(0, 40));
  ASSERT_EQ(history.commits.size(), 5u);
  EXPECT_EQ(history.commits[0].files, std::vector<std::string>{"src/app/a.ts"}) << "newest first";
  EXPECT_EQ(history.commits[1].author, "Cy");
  EXPECT_TRUE(history.commits[1].files.empty()) << "the empty commit is kept";

  // The churn of src/app/a.ts is 4, from its commits at 60, 20, 10 and -3 days. The latin-1 byte
  // \xe9 is not valid UTF-8 and comes back as U+FFFD. The tab and quote stay literal.
  ChurnMap churn = churn_since(history, 0);
  ChurnMap want = {{"src/app/a.ts", 4},
                   {"src/lib/with space.ts", 1},
                   {"src/lib/tab\tand \"quote\".ts", 1},
                   {"src/lib/latin\uFFFD.ts", 1}};
  EXPECT_EQ(churn, want) << "paths come back as they are in the tree, never C-quoted";
  // From 30 days ago only the commits at 20, 10 and -3 days count, giving 3.
  EXPECT_EQ(churn_since(history, epoch_days_ago(30))["src/app/a.ts"], 3u);
  EXPECT_TRUE(history.tree.contains("src/old.ts")) << "the tree at the end holds files of any age";
}

TEST(ReadHistory, MergesAreLeftOutAndMailmapResolvesAuthors) {
  testing::TempRepo repo;
  // The first mapping matches by the old address alone. The second matches a name together with an
  // address.
  repo.write_and_stage(".mailmap",
                       "Ann Lee <ann@example.invalid> <ann@old.invalid>\nAnn Lee <ann@example.invalid> A. Lee <x@y>\n");
  commit_at(repo, 12, "Ann Lee", "mailmap");
  {
    testing::ScopedEnv email("GIT_AUTHOR_EMAIL", "ann@old.invalid");
    write_commit_at(repo, "src/a.ts", "a\n", 10, "ann");
  }
  repo.git({"checkout", "-q", "-b", "side"});
  write_commit_at(repo, "src/b.ts", "b\n", 9, "Bob");
  repo.git({"checkout", "-q", "main"});
  write_commit_at(repo, "src/c.ts", "c\n", 8, "Bob");
  {
    // The merge gets a committer date inside the window, so it is left out for being a merge and
    // not for its age.
    testing::ScopedEnv date("GIT_COMMITTER_DATE", fmt::format("@{} +0000", epoch_days_ago(7)));
    testing::ScopedEnv author("GIT_AUTHOR_NAME", "Bob");
    repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
  }
  History history = read_history(repo.str(), window_of(90), kEnv);
  // Newest first the four are c at 8, b at 9, the ann commit at 10 and the mailmap commit at 12
  // days. Index 2 is therefore the commit made with the old address.
  ASSERT_EQ(history.commits.size(), 4u) << "the merge is not one of them";
  EXPECT_EQ(history.commits[2].author, "Ann Lee") << "the old address maps to the name";
  EXPECT_EQ(history.commits[3].author, "Ann Lee");
}

TEST(ReadHistory, WindowEndsAtACommitOrADate) {
  testing::TempRepo repo;
  write_commit_at(repo, "src/a.ts", "1\n", 400, "Ann");
  write_commit_at(repo, "src/b.ts", "2\n", 380, "Bob");
  std::string old_head(repo.git({"rev-parse", "HEAD"}).substr(0, 40));
  write_commit_at(repo, "src/c.ts", "3\n", 5, "Cy");
  repo.git({"rm", "-q", "src/a.ts"});
  commit_at(repo, 4, "Cy", "remove a");

  History now = read_history(repo.str(), window_of(90), kEnv);
  // Only the commits at 5 and 4 days fall within 90 days of now.
  EXPECT_EQ(now.commits.size(), 2u);
  EXPECT_FALSE(now.tree.contains("src/a.ts")) << "deleted before the window's end";

  // A 10-character prefix resolves to the full 40-character revision.
  auto at_commit = resolve_window_end(repo.str(), old_head.substr(0, 10), kEnv);
  ASSERT_TRUE(at_commit) << at_commit.error().text();
  EXPECT_EQ(at_commit->revision, old_head);
  History then = read_history(repo.str(), window_of(90, *at_commit), kEnv);
  EXPECT_EQ(then.head, old_head);
  // The window is measured back from the end commit's date, so the commits at 400 and 380 days
  // both fall inside it.
  ASSERT_EQ(then.commits.size(), 2u);
  EXPECT_TRUE(then.tree.contains("src/a.ts"));

  std::string day = day_of(epoch_days_ago(390));
  auto at_day = resolve_window_end(repo.str(), day, kEnv);
  ASSERT_TRUE(at_day) << at_day.error().text();
  // The window runs from 420 to 390 days ago. Only the 400-day commit by Ann lies in it; the
  // 380-day commit is after the end.
  History by_date = read_history(repo.str(), window_of(30, *at_day), kEnv);
  ASSERT_EQ(by_date.commits.size(), 1u);
  EXPECT_EQ(by_date.commits[0].author, "Ann");

  // An unknown ref, an option-like word, month 13 and empty text are all rejected with the same
  // message.
  for (std::string_view bad : {"no-such-ref", "--output=x", "2024-13-01", ""}) {
    SCOPED_TRACE(bad);
    auto end = resolve_window_end(repo.str(), bad, kEnv);
    ASSERT_FALSE(end);
    EXPECT_TRUE(end.error().detail.starts_with("--until must be a commit or a date (YYYY-MM-DD)"));
  }
}

TEST(ReadHistory, EmptyWindowKeepsTheLastCommitTime) {
  testing::TempRepo repo;
  write_commit_at(repo, "src/a.ts", "1\n", 200, "Ann");
  History history = read_history(repo.str(), window_of(90), kEnv);
  EXPECT_TRUE(history.available);
  EXPECT_TRUE(history.commits.empty());
  ASSERT_TRUE(history.last_commit_time);
  // Times are in seconds. The 5-second tolerance covers the clock moving between making the commit
  // and computing the expected value.
  EXPECT_NEAR(static_cast<double>(*history.last_commit_time), static_cast<double>(epoch_days_ago(200)), 5.0);
}

TEST(GitFacts, WindowStartContent) {
  testing::TempRepo repo;
  write_commit_at(repo, "src/a.ts", "old\n", 120);
  write_commit_at(repo, "src/a.ts", "new\n", 10);
  // The window start is 90 days ago, and the newest commit before it is the 120-day one.
  auto start = window_start_revision(repo.str(), "HEAD", epoch_days_ago(90), kEnv);
  ASSERT_TRUE(start);
  EXPECT_EQ(content_at_revision(repo.str(), *start, "src/a.ts", kEnv), "old\n");
  EXPECT_EQ(content_at_revision(repo.str(), *start, "src/b.ts", kEnv), std::nullopt);
  // No commit is older than 200 days, so there is no start revision.
  EXPECT_EQ(window_start_revision(repo.str(), "HEAD", epoch_days_ago(200), kEnv), std::nullopt);
}

TEST(GitFacts, NoRepositoryGivesNoHistory) {
  testing::TempDir dir;
  // git failing outside a repository gives empty text rather than an error.
  EXPECT_EQ(git_text(dir.str(), {"log"}, kEnv), "");
  EXPECT_FALSE(read_history(dir.str(), window_of(90), kEnv).available);
  testing::TempRepo unborn;
  EXPECT_FALSE(read_history(unborn.str(), window_of(90), kEnv).available) << "a repository without commits";
}

TEST(GitFacts, ShallowCloneYieldsTheHistoryItHas) {
  testing::TempRepo origin;
  // Four commits at 40, 39, 38 and 37 days, of which a depth-2 clone keeps only the newest two.
  for (int i = 0; i < 4; ++i) write_commit_at(origin, "src/a.ts", std::to_string(i) + "\n", 40 - i);
  testing::TempDir dir;
  std::string clone = dir.str() + "/clone";
  origin.git({"clone", "-q", "--depth", "2", "file://" + origin.str(), clone});
  // The missing parents of the shallow clone do not stop the read, and the two commits it has are
  // returned.
  EXPECT_EQ(read_history(clone, window_of(90), kEnv).commits.size(), 2u);
}

}  // namespace
}  // namespace tidewall::audit

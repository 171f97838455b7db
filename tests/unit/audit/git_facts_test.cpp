// The history facts read from git, on repositories with scripted dates and authors.
#include "audit/git_facts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/dated_commits.hpp"

namespace tidewall::audit {
namespace {

using testing::commit_at;
using testing::write_commit_at;

TEST(ParseCommitFileLists, HashesPathsAndEmptyCommits) {
  std::string hash_a(40, 'a'), hash_b(40, 'b'), hash_c(40, 'c');
  std::string named_like_a_hash(40, 'd');
  std::string text = std::string("\0", 1) + hash_a + std::string("\0\nsrc/x.ts\0", 11) + named_like_a_hash +
                     std::string("\0\0", 2) + hash_b + std::string("\0\0", 2) + hash_c + std::string("\0\n\nodd\0", 7);
  std::vector<CommitFileList> commits = parse_commit_file_lists(text);
  ASSERT_EQ(commits.size(), 3u);
  EXPECT_EQ(commits[0].hash, hash_a);
  EXPECT_EQ(commits[0].files, (std::vector<std::string>{"src/x.ts", named_like_a_hash}));
  EXPECT_EQ(commits[1].hash, hash_b);
  EXPECT_TRUE(commits[1].files.empty());
  EXPECT_EQ(commits[2].files, std::vector<std::string>{"\nodd"}) << "only git's own separator is removed";
  EXPECT_TRUE(parse_commit_file_lists("").empty());
}

TEST(GitFacts, ChurnCommitsAndAuthorsOfTheWindow) {
  testing::TempRepo repo;
  write_commit_at(repo, "src/old.ts", "a\n", 200, "Ann");
  write_commit_at(repo, "src/app/a.ts", "1\n", 60, "Ann");
  write_commit_at(repo, "src/app/a.ts", "2\n", 20, "Bob");
  repo.write_and_stage("src/app/a.ts", "3\n");
  repo.write_and_stage("src/lib/with space.ts", "x\n");
  repo.write_and_stage("src/lib/tab\tand \"quote\".ts", "x\n");
  repo.write_and_stage("src/lib/caf\xc3\xa9.ts", "x\n");
  repo.write_and_stage("src/lib/latin\xe9.ts", "x\n");
  commit_at(repo, 10, "Ann", "several");
  commit_at(repo, 5, "Cy", "nothing", /*allow_empty=*/true);
  write_commit_at(repo, "src/app/a.ts", "4\n", -3, "Ann");  // dated in the future

  ChurnMap churn = churn_by_path(repo.str(), 90);
  ChurnMap want = {{"src/app/a.ts", 4},
                   {"src/lib/with space.ts", 1},
                   {"src/lib/tab\tand \"quote\".ts", 1},
                   {"src/lib/caf\xc3\xa9.ts", 1},
                   {"src/lib/latin\uFFFD.ts", 1}};  // the form the file listing gives it
  EXPECT_EQ(churn, want) << "paths come back as they are in the tree, never C-quoted";
  EXPECT_EQ(churn_by_path(repo.str(), 30)["src/app/a.ts"], 3u);

  std::vector<CommitFileList> commits = commit_file_lists(repo.str(), 90);
  ASSERT_EQ(commits.size(), 5u);
  EXPECT_EQ(commits[0].files, std::vector<std::string>{"src/app/a.ts"}) << "newest first";
  EXPECT_TRUE(commits[1].files.empty()) << "the empty commit is kept";
  EXPECT_EQ(commits[2].files.size(), 5u);
  for (const CommitFileList& c : commits) EXPECT_EQ(c.hash.size(), 40u);

  EXPECT_EQ(authors_of_path(repo.str(), "src/app", 90), (std::vector<std::string>{"Ann", "Ann", "Bob", "Ann"}));
  EXPECT_TRUE(authors_of_path(repo.str(), "src/(root)", 90).empty());
  EXPECT_TRUE(authors_of_path(repo.str(), "src/old.ts", 90).empty()) << "its only commit is older";
}

TEST(GitFacts, AreaLabelsAreNoGlobs) {
  testing::TempRepo repo;
  write_commit_at(repo, "src/[id]/page.ts", "a\n", 3, "Ann");
  write_commit_at(repo, "src/i/x.ts", "b\n", 2, "Bob");
  EXPECT_EQ(authors_of_path(repo.str(), "src/[id]", 90), std::vector<std::string>{"Ann"});
}

TEST(GitFacts, ContentAtWindowStart) {
  testing::TempRepo repo;
  write_commit_at(repo, "src/a.ts", "old\n", 120);
  write_commit_at(repo, "src/a.ts", "new\n", 10);
  write_commit_at(repo, "src/b.ts", "created later\n", 10);

  EXPECT_EQ(content_at_window_start(repo.str(), "src/a.ts", 90), "old\n");
  EXPECT_EQ(content_at_window_start(repo.str(), "src/b.ts", 90), std::nullopt) << "created inside the window";
  EXPECT_EQ(content_at_window_start(repo.str(), "src/a.ts", 200), std::nullopt) << "history begins inside";
  EXPECT_EQ(window_start_revision(repo.str(), 200), std::nullopt);
}

TEST(GitFacts, MergeCommitsListNoFiles) {
  testing::TempRepo repo;
  write_commit_at(repo, "src/a.ts", "a\n", 10);
  repo.git({"checkout", "-q", "-b", "side"});
  write_commit_at(repo, "src/b.ts", "b\n", 9);
  repo.git({"checkout", "-q", "main"});
  write_commit_at(repo, "src/c.ts", "c\n", 8);
  {
    testing::ScopedEnv date("GIT_COMMITTER_DATE", fmt::format("@{} +0000", testing::epoch_days_ago(7)));
    repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
  }
  std::vector<CommitFileList> commits = commit_file_lists(repo.str(), 90);
  ASSERT_EQ(commits.size(), 4u);
  EXPECT_TRUE(commits[0].files.empty()) << "the merge";
  EXPECT_EQ(churn_by_path(repo.str(), 90).size(), 3u);
}

TEST(GitFacts, NoRepositoryGivesEmptyFacts) {
  testing::TempDir dir;
  EXPECT_EQ(git_text(dir.str(), {"log"}), "");
  EXPECT_TRUE(churn_by_path(dir.str(), 90).empty());
  EXPECT_TRUE(commit_file_lists(dir.str(), 90).empty());
  EXPECT_TRUE(authors_of_path(dir.str(), "src", 90).empty());
  EXPECT_EQ(content_at_window_start(dir.str(), "src/a.ts", 90), std::nullopt);

  testing::TempRepo unborn;
  EXPECT_TRUE(churn_by_path(unborn.str(), 90).empty()) << "a repository without commits";
  EXPECT_EQ(window_start_revision(unborn.str(), 90), std::nullopt);
}

TEST(GitFacts, ShallowCloneYieldsTheHistoryItHas) {
  testing::TempRepo origin;
  for (int i = 0; i < 4; ++i) write_commit_at(origin, "src/a.ts", std::to_string(i) + "\n", 40 - i);
  testing::TempDir dir;
  std::string clone = dir.str() + "/clone";
  origin.git({"clone", "-q", "--depth", "2", "file://" + origin.str(), clone});
  EXPECT_EQ(churn_by_path(clone, 90)["src/a.ts"], 2u);
  EXPECT_EQ(commit_file_lists(clone, 90).size(), 2u);
}

}  // namespace
}  // namespace tidewall::audit

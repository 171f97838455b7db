/*
 * Exercises the git wrapper: starting git as a child process with argument vectors and an
 * Environment, reading blobs in one cat-file batch, finding the top folder, listing staged paths,
 * renames and entries, computing blob ids, and comparing against a merge base. Most tests build a
 * throwaway repository with TempRepo and make commits and staged edits through git itself. They
 * then check the wrapper's parsed result against exact expected lists or against git's own output.
 * Tests that need a folder outside any repository skip when the temporary directory lies inside
 * one. kEnv has no variables of its own; tests that steer git build an Environment from
 * process_environment and extend its search path or variables.
 */
#include "git/git.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/environment.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::git {

// gtest shows a rename as its paths and score.
void PrintTo(const Rename& rename, std::ostream* out) {
  *out << '"' << rename.from << "\" -> \"" << rename.to << "\" ("
       << (rename.score ? std::to_string(*rename.score) : "-") << ')';
}

namespace {

using testing::kEnv;

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TempRepo;
using Strings = std::vector<std::string>;

// git reports paths with symbolic links resolved (the temporary directory may sit behind one).
std::string real(const fs::path& path) { return fs::weakly_canonical(path).string(); }

// A directory that no git work tree encloses, or a skip.
#define REQUIRE_OUTSIDE_GIT(dir)                          \
  if (auto enclosing = show_toplevel((dir).path(), kEnv)) \
  GTEST_SKIP() << "the temporary directory lies inside a git work tree: " << *enclosing

// A non-zero exit is still a successful run carrying that exit code; the Result fails only when
// git cannot be run at all.
TEST(RunGit, ExitStatusIsDataAndStdinIsEmpty) {
  TempRepo repo;
  // --verify --quiet on an unknown ref exits non-zero without printing.
  auto failing = run_git({"rev-parse", "--verify", "--quiet", "no-such-ref"}, repo.path(), kEnv);
  ASSERT_TRUE(failing) << failing.error().text();
  EXPECT_NE(failing->exit_code, 0);

  // With an empty standard input git hashes an empty blob instead of waiting for input.
  auto hashed = run_git({"hash-object", "--stdin"}, repo.path(), kEnv);
  ASSERT_TRUE(hashed) << hashed.error().text();
  EXPECT_EQ(hashed->exit_code, 0);
  EXPECT_EQ(hashed->out, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n");
}

TEST(RunGit, ArgumentsReachGitUnsplit) {
  TempRepo repo;
  // The path holds a space, and the message holds two spaces, a semicolon and $( ). A shell would
  // split or expand these, so an exact match shows each argument reaches git as one untouched
  // word.
  repo.write_and_stage("a b.ts", "x\n");
  repo.commit("message with  two spaces; and $(no shell)");
  auto log = run_git({"log", "-1", "--format=%s"}, repo.path(), kEnv);
  ASSERT_TRUE(log) << log.error().text();
  EXPECT_EQ(log->out, "message with  two spaces; and $(no shell)\n");
}

// Every git is the one on the run's search path, started with the run's variables: a wrapper
// placed first on that path (and on no other) logs each start with a variable only the run has.
TEST(RunGit, EveryGitIsTheRunsWithTheRunsVariables) {
  TempRepo repo;
  repo.write_and_stage("src/a.ts", "const a = 1;\n");
  repo.commit();
  repo.git({"mv", "src/a.ts", "src/b.ts"});
  TempDir bin;
  const fs::path log = bin.path() / "log";
  // The real git is looked up before the wrapper goes first on the path, so the script can exec it
  // directly instead of calling itself.
  const fs::path real_git = testing::program_on_path("git");
  ASSERT_FALSE(real_git.empty());
  // The script appends its first argument, the git subcommand, and the value of RUN_MARK to the
  // log, then execs the real git with every argument.
  testing::write_script(bin, "git",
                        "#!/bin/sh\nprintf '%s %s\\n' \"$1\" \"$RUN_MARK\" >> '" + log.string() + "'\nexec '" +
                            real_git.string() + "' \"$@\"\n");
  model::Environment env = testing::process_environment();
  // The wrapper's folder is prepended; when the Environment has no search path, /usr/bin:/bin
  // follows it.
  env.searchPath = bin.str() + ":" + env.searchPath.value_or("/usr/bin:/bin");
  // RUN_MARK exists only in the run's variables, so "run" in the log proves the run's variables
  // reached each git started.
  env.variables->push_back("RUN_MARK=run");

  auto git_dir = run_git({"rev-parse", "--git-dir"}, repo.path(), env);
  ASSERT_TRUE(git_dir && git_dir->succeeded());
  // A change with a rename asks git twice, the second time after the start has returned.
  auto change = staged_change(repo.path(), env);
  ASSERT_TRUE(change) << change.error().text();
  // The staged move of src/a.ts to src/b.ts is the single rename.
  EXPECT_EQ(change->renames.size(), 1u);
  auto blobs = blobs_by_name({"HEAD:src/a.ts"}, repo.path(), env);
  ASSERT_TRUE(blobs) << blobs.error().text();
  // Four starts are logged in order: rev-parse, the two diffs of staged_change, and a single
  // cat-file for blobs_by_name, each carrying the mark.
  EXPECT_EQ(bin.read("log"), "rev-parse run\ndiff run\ndiff run\ncat-file run\n");

  // Without the wrapper on its search path, a run's git is not it.
  EXPECT_TRUE(run_git({"--version"}, repo.path(), kEnv));
  EXPECT_EQ(bin.read("log"), "rev-parse run\ndiff run\ndiff run\ncat-file run\n");
}

TEST(BlobsByName, EveryNameAnsweredInOrderFromOneProcess) {
  using namespace std::string_literals;
  TempRepo repo;
  // Larger than a pipe holds, so the names are fed while the answer is read.
  std::string big(300'000, 'x');
  big += "\n";
  // The revision ends at the first colon, so the later colon and the space stay part of the path.
  repo.write_and_stage("dir/a b:c.json", big);
  repo.write_and_stage("empty.json", "");
  // Content with a NUL, a line feed and a return must come back byte for byte.
  repo.write_and_stage("bin", "\0\n\r\n"s);
  repo.commit("first");
  // substr(0, 40) keeps the commit id and drops git's line feed.
  std::string first = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
  repo.write_and_stage("dir/a b:c.json", "{}\n");
  repo.git({"rm", "-q", "--", "empty.json"});
  repo.commit("second");
  std::string second = repo.git({"rev-parse", "HEAD"}).substr(0, 40);

  // One slot per name comes back in the same order, including a repeated name, a path deleted in
  // the second commit, a folder and an unknown revision.
  Strings names = {first + ":dir/a b:c.json",
                   second + ":dir/a b:c.json",
                   first + ":empty.json",
                   second + ":empty.json",
                   first + ":dir",
                   first + ":bin",
                   "no-such-revision:x",
                   second + ":dir/a b:c.json"};
  auto blobs = blobs_by_name(names, repo.path(), kEnv);
  ASSERT_TRUE(blobs) << blobs.error().text();
  // The empty file read at the first commit gives "", not nullopt; after its deletion it gives
  // nullopt.
  std::vector<std::optional<std::string>> expected = {big,          "{}\n",      "",           std::nullopt,
                                                      std::nullopt, "\0\n\r\n"s, std::nullopt, "{}\n"};
  EXPECT_EQ(*blobs, expected) << "a deleted path, a folder and an unknown revision have no blob";

  auto none = blobs_by_name({}, repo.path(), kEnv);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Names that git would misread make the whole call fail instead of yielding a missing slot.
  EXPECT_FALSE(blobs_by_name({first + ":a\nb"}, repo.path(), kEnv)) << "a line feed would split the name";
  EXPECT_FALSE(blobs_by_name({first + ":a\r"}, repo.path(), kEnv)) << "git drops a return before the line feed";
  TempDir outside;
  // outside holds no repository, so git itself fails, and the whole call fails with it.
  EXPECT_FALSE(blobs_by_name({first + ":bin"}, outside.path(), kEnv)) << "git failing is an error, not a missing blob";
}

TEST(VisitBlobsByName, HandsOnEachAnswerInOrderAsItArrives) {
  using namespace std::string_literals;
  TempRepo repo;
  // Content that reads like the answers around it, and a blob far larger than one read.
  const std::string header_like = std::string(40, 'a') + " blob 3\nab\n\nHEAD:x missing\n";
  std::string large;
  // Appends numbered JSON lines until the content holds at least 1,000,000 bytes.
  for (int i = 0; large.size() < 1'000'000; ++i) large += "{\"line\": " + std::to_string(i) + "}\n";
  repo.write_and_stage("header.txt", header_like);
  repo.write_and_stage("empty.json", "");
  repo.write_and_stage("large.json", large);
  repo.write_and_stage("dir/inner.ts", "x\n");
  repo.write_and_stage("nul", "\0"s);
  repo.commit("first");
  const std::string head = repo.git({"rev-parse", "HEAD"}).substr(0, 40);

  struct Case {
    std::string_view name;
    std::string object;
    std::optional<std::string> blob;
  };
  // Missing answers sit between large blobs and an empty blob directly follows a large one, so any
  // leftover bytes from one answer would corrupt the next.
  const Case cases[] = {
      {"blob that reads like answers", head + ":header.txt", header_like},
      {"empty blob", head + ":empty.json", ""},
      {"missing path", head + ":no-such.json", std::nullopt},
      {"large blob spanning many reads", head + ":large.json", large},
      {"folder", head + ":dir", std::nullopt},
      {"unknown revision", "no-such-revision:x", std::nullopt},
      {"large blob again, after a folder", head + ":large.json", large},
      {"one NUL byte", head + ":nul", "\0"s},
      {"empty blob after a large one", head + ":empty.json", ""},
  };
  Strings names;
  for (const Case& c : cases) names.push_back(c.object);
  std::vector<size_t> order;
  std::vector<std::optional<std::string>> seen;
  // The callback gets each name's index and a view of its content; the test copies each view into
  // seen before returning.
  auto visited = visit_blobs_by_name(names, repo.path(), kEnv, [&](size_t index, std::optional<std::string_view> blob) {
    order.push_back(index);
    seen.emplace_back(blob ? std::optional<std::string>(*blob) : std::nullopt);
  });
  ASSERT_TRUE(visited) << visited.error().text();
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // The i-th call must carry index i: answers are handed on in the order they were asked.
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(seen[i], cases[i].blob);
  }

  // Errors: nothing is asked for a name git would misread; a failing git is an error after the fact.
  size_t calls = 0;
  auto count_calls = [&calls](size_t, std::optional<std::string_view>) { ++calls; };
  // A name holding a line feed is refused, and the callback never runs.
  EXPECT_FALSE(visit_blobs_by_name({head + ":a\nb"}, repo.path(), kEnv, count_calls));
  TempDir outside;
  // Outside a repository git gives no answers, so the callback never runs, yet the call still
  // fails.
  EXPECT_FALSE(visit_blobs_by_name({head + ":nul"}, outside.path(), kEnv, count_calls));
  EXPECT_EQ(calls, 0u);
  // An empty list succeeds without a single call.
  EXPECT_TRUE(visit_blobs_by_name({}, repo.path(), kEnv, count_calls));
  EXPECT_EQ(calls, 0u);
}

TEST(SplitCatFileBatch, RefusesWhatItCannotReadExactly) {
  using namespace std::string_literals;
  const std::string oid(40, 'a');
  struct Case {
    std::string_view name;
    std::string output;
    size_t count;
    bool ok;
  };
  // count is how many answers the output must hold. A blob answer is its header, exactly the
  // announced number of bytes, then one more line feed.
  const Case cases[] = {
      {"blob, missing, tree", oid + " blob 3\nab\n\n" + "HEAD:x y missing\n" + oid + " tree 0\n\n", 3, true},
      {"ambiguous", "abc ambiguous\n", 1, true},
      {"fewer answers", oid + " blob 1\na\n", 2, false},
      {"more answers", oid + " blob 1\na\n" + "x missing\n", 1, false},
      {"more output, no whole line", oid + " blob 1\na\n" + "x", 1, false},
      {"header cut", oid + " blob 1", 1, false},
      {"cut content", oid + " blob 5\nab\n", 1, false},
      {"no line feed after the content", oid + " blob 1\nab", 1, false},
      {"size no number", oid + " blob 1x\na\n", 1, false},
      {"unknown answer", "fatal: something\n", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_cat_file_batch(c.output, c.count).has_value(), c.ok);
  }
  auto read = split_cat_file_batch(cases[0].output, 3);
  ASSERT_TRUE(read);
  // Only the blob yields content; the missing name and the tree both give nullopt.
  EXPECT_EQ(*read, (std::vector<std::optional<std::string>>{"ab\n", std::nullopt, std::nullopt}));
}

TEST(ShowToplevel, FindsTheRootFromAnySubdirectory) {
  TempDir outer;
  // The root's name has spaces and a non-ASCII letter, so the printed path must arrive unquoted
  // and intact.
  const fs::path root = outer.path() / "my repo é";
  fs::create_directories(root / "deep/sub dir");
  auto init = run_git({"init", "-q"}, root, kEnv);
  ASSERT_TRUE(init && init->exit_code == 0);

  // real() resolves links in the temporary path, since git prints the resolved path.
  EXPECT_EQ(show_toplevel(root, kEnv), real(root));
  EXPECT_EQ(show_toplevel(root / "deep/sub dir", kEnv), real(root));
}

TEST(ShowToplevel, NothingOutsideARepositoryOrForANonUtf8Root) {
  TempDir outer;
  REQUIRE_OUTSIDE_GIT(outer);
  auto outside = show_toplevel(outer.path(), kEnv);
  ASSERT_FALSE(outside);
  // git ran and exited with status 128; the error detail carries that status followed by git's own
  // message.
  EXPECT_TRUE(outside.error().detail.starts_with("git rev-parse exited with status 128: fatal: not a git repository"))
      << outside.error().detail;
  auto missing = show_toplevel(outer.path() / "does-not-exist", kEnv);
  ASSERT_FALSE(missing);
  // A folder that does not exist keeps git from starting, which gives a detail of a different
  // form.
  EXPECT_TRUE(missing.error().detail.starts_with("git rev-parse: ")) << "git never started: " << missing.error().detail;

  // The folder's name holds a byte that is not valid UTF-8; git accepts the folder, but
  // show_toplevel refuses to return its path.
  const fs::path odd = outer.path() / "caf\xe9";
  fs::create_directory(odd);
  auto init = run_git({"init", "-q"}, odd, kEnv);
  ASSERT_TRUE(init && init->exit_code == 0);
  auto non_utf8 = show_toplevel(odd, kEnv);
  ASSERT_FALSE(non_utf8);
  EXPECT_EQ(non_utf8.error().detail, "git rev-parse printed a path that is not valid UTF-8");
}

TEST(StagedPaths, ListsStagedPathsAsWritten) {
  TempRepo repo;
  repo.write_and_stage("src/gone.ts", "removed in the staged change\n");
  repo.write_and_stage("src/kept.ts", "x\n");
  repo.commit();
  repo.git({"rm", "-q", "src/gone.ts"});
  repo.write("src/kept.ts", "changed\n");  // modified but not staged
  repo.write_and_stage("src/with space.ts", "x\n");
  repo.write_and_stage("src/café.ts", "x\n");
  repo.write_and_stage("src/quo\"te\\d.ts", "x\n");
  repo.write_and_stage("src/tab\there.ts", "x\n");
  // The name holds a byte that is not valid UTF-8, and it comes back spelled as the expected list
  // shows.
  repo.write_and_stage("src/bad\xff.ts", "x\n");

  auto paths = staged_paths(repo.path(), kEnv);
  ASSERT_TRUE(paths);
  // Sorted by path. The staged deletion is listed but the unstaged edit of kept.ts is not, and
  // quotes, backslashes and tabs come back unescaped.
  EXPECT_EQ(*paths, (Strings{"src/bad\xEF\xBF\xBD.ts", "src/café.ts", "src/gone.ts", "src/quo\"te\\d.ts",
                             "src/tab\there.ts", "src/with space.ts"}));
}

TEST(StagedPaths, EmptyIndexAndNoRepository) {
  TempRepo repo;
  auto empty = staged_paths(repo.path(), kEnv);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  TempDir plain;
  REQUIRE_OUTSIDE_GIT(plain);
  EXPECT_FALSE(staged_paths(plain.path(), kEnv));
  EXPECT_FALSE(staged_renames(plain.path(), kEnv));
}

// In git's order (by the new path). Paths come as git stored them: not C-quoted, a tab or a line feed inside a name
// kept as it is.
TEST(StagedRenames, ReportsRenamesWithTheirPathsAndScores) {
  TempRepo repo;
  // Three shared lines give git enough content to pair each moved file with its source.
  const std::string body = "export const value = 1;\nexport const other = 2;\nexport const third = 3;\n";
  repo.write_and_stage("src/old name é.ts", body);
  repo.write_and_stage("src/plain.ts", body + "// plain\n");
  repo.write_and_stage("src/tab\there.ts", body + "// tab\n");
  repo.write_and_stage("src/edited.ts", body + "// edited\n");
  repo.write_and_stage("src/untouched.ts", "a\n");
  repo.commit();
  repo.git({"mv", "src/old name é.ts", "src/new name é.ts"});
  repo.git({"mv", "src/plain.ts", "src/quo\"ted.ts"});
  repo.git({"mv", "src/tab\there.ts", "src/line\nfeed.ts"});
  repo.git({"mv", "src/edited.ts", "src/changed.ts"});
  // Editing the moved file lowers its similarity, yet it must still count as a rename.
  repo.write_and_stage("src/changed.ts", body + "// edited\n// and changed\n");
  repo.write_and_stage("src/untouched.ts", "b\n");  // a modification is not a rename

  auto renames = staged_renames(repo.path(), kEnv);
  ASSERT_TRUE(renames) << renames.error();
  ASSERT_EQ(renames->size(), 4u);
  // The score is copied into the expected value because it is checked below only as a range.
  EXPECT_EQ((*renames)[0], (Rename{"src/edited.ts", "src/changed.ts", (*renames)[0].score}));
  ASSERT_TRUE((*renames)[0].score);
  // src/changed.ts sorts first among the new paths, so this rename comes first.
  EXPECT_GE(*(*renames)[0].score, 50u);
  EXPECT_LT(*(*renames)[0].score, 100u) << "an edited rename scores below 100";
  EXPECT_EQ((*renames)[1], (Rename{"src/tab\there.ts", "src/line\nfeed.ts", 100}));
  EXPECT_EQ((*renames)[2], (Rename{"src/old name é.ts", "src/new name é.ts", 100}));
  EXPECT_EQ((*renames)[3], (Rename{"src/plain.ts", "src/quo\"ted.ts", 100}));
}

TEST(StagedRenames, NoRenamesGiveNone) {
  TempRepo repo;
  repo.write_and_stage("a.ts", "x\n");
  // A newly added file with no deletion to pair with is no rename.
  auto renames = staged_renames(repo.path(), kEnv);
  ASSERT_TRUE(renames);
  EXPECT_TRUE(renames->empty());
}

}  // namespace
}  // namespace tidewall::git

namespace tidewall::git {
namespace {

TEST(StagedEntries, NamesEveryStagedPathWithItsBlob) {
  testing::TempRepo repo;
  repo.write_and_stage("src/keep.ts", "kept\n");
  repo.write_and_stage("src/old.ts", "moved unchanged\nsecond line\nthird line\n");
  repo.write_and_stage("src/gone.ts", "removed\n");
  repo.commit();
  repo.git({"mv", "src/old.ts", "src/new.ts"});
  repo.git({"rm", "-q", "src/gone.ts"});
  // The name mixes a byte that is not valid UTF-8, quotes and a tab, and must stay as raw bytes in
  // the entry.
  repo.write_and_stage("src/caf\xe9 \"q\"\ttab.ts", "odd name\n");
  // A symbolic link, which git stages with mode 120000.
  std::filesystem::create_symlink("keep.ts", repo.path() / "src/link.ts");
  repo.stage("src/link.ts");

  auto entries = staged_entries(repo.path(), kEnv);
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::string> shown;
  for (const StagedEntry& e : *entries) {
    // Each entry is rendered as its status letter, mode, path, and whether it has a blob id.
    shown.push_back(std::string(1, e.status) + " " + e.mode + " " + e.path + (e.blob ? " blob" : " -"));
  }
  // The deletion has mode 000000 and no blob; the move appears once, as R under its new path, and
  // the old path does not appear.
  EXPECT_EQ(shown, (std::vector<std::string>{"A 100644 src/caf\xe9 \"q\"\ttab.ts blob", "D 000000 src/gone.ts -",
                                             "A 120000 src/link.ts blob", "R 100644 src/new.ts blob"}))
      << "git's order and bytes; a rename under its new name";

  std::vector<std::string> ids;
  for (const StagedEntry& e : *entries) {
    if (e.blob) ids.push_back(*e.blob);
  }
  // This id is not in the repository; read_blobs leaves it out of the map instead of failing.
  ids.push_back(std::string(40, 'f'));  // an object git does not have
  auto blobs = read_blobs(repo.path(), ids, kEnv);
  ASSERT_TRUE(blobs) << blobs.error();
  // Only the three ids git has are in the map.
  EXPECT_EQ(blobs->size(), 3u);
  // The ids follow entry order: the odd name, the link, then the renamed file.
  EXPECT_EQ(blobs->at(ids[0]), "odd name\n");
  EXPECT_EQ(blobs->at(ids[1]), "keep.ts") << "a link's blob is its target's name";
  EXPECT_EQ(blobs->at(ids[2]), "moved unchanged\nsecond line\nthird line\n");
  EXPECT_FALSE(blobs->contains(std::string(40, 'f')));

  testing::TempDir plain;
  REQUIRE_OUTSIDE_GIT(plain);
  EXPECT_FALSE(staged_entries(plain.path(), kEnv));
}

// The gate asks git once for both the staged list and the renames; what it gets must be exactly
// what the two separate questions answer, whatever the repository's rename settings.
TEST(StagedChange, AnswersAsTheStagedListAndTheRenameStatusDo) {
  struct Case {
    const char* name;
    std::vector<std::string> config;  // `git config` arguments
    bool rename;
  };
  const Case cases[] = {
      {"no rename", {}, false},
      {"a rename", {}, true},
      {"renames off", {"diff.renames", "false"}, true},
      {"copies on", {"diff.renames", "copies"}, true},
      {"copies on, no rename", {"diff.renames", "copies"}, false},
  };
  // With copies on and the source changed too, git's own list calls the copy "C", the single call
  // "A": only a deletion's letter counts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    // Each case sets at most one key, config[0], to the value config[1].
    if (!c.config.empty()) repo.git({"config", c.config[0], c.config[1]});
    const std::string body = "export const value = 1;\nexport const other = 2;\nexport const third = 3;\n";
    repo.write_and_stage("src/old.ts", body);
    repo.write_and_stage("src/gone.ts", "removed\n");
    repo.write_and_stage("src/kept.ts", "kept\n");
    repo.commit();
    // The new name holds quotes and a byte that is not valid UTF-8, to check the paths from both
    // calls byte for byte.
    if (c.rename) repo.git({"mv", "src/old.ts", "src/new \"q\" \xe9.ts"});
    repo.git({"rm", "-q", "src/gone.ts"});
    repo.write_and_stage("src/kept.ts", "changed\n");
    // copy.ts has exactly old.ts's content, so copy detection may report it as a copy.
    repo.write_and_stage("src/copy.ts", body);
    // Without a rename, old.ts is edited instead, which lets copies-on settings treat copy.ts as a
    // copy of a changed source.
    if (!c.rename) repo.write_and_stage("src/old.ts", body + "// changed\n");

    auto change = staged_change(repo.path(), kEnv);
    auto entries = staged_entries(repo.path(), kEnv);
    auto renames = staged_renames(repo.path(), kEnv);
    ASSERT_TRUE(change) << change.error();
    ASSERT_TRUE(entries);
    ASSERT_TRUE(renames);
    // The renames must equal what staged_renames reports, and be empty only when nothing was
    // moved.
    EXPECT_EQ(change->renames, *renames);
    EXPECT_EQ(change->renames.empty(), !c.rename);
    auto shown = [](const std::vector<StagedEntry>& list) {
      std::vector<std::string> lines;
      for (const StagedEntry& e : list) {
        // Only the letter D is kept from the status, since the two ways may letter a copy
        // differently.
        lines.push_back(std::string(e.status == 'D' ? "deleted " : "") + e.mode + " " + e.path + " " +
                        e.blob.value_or("-"));
      }
      return lines;
    };
    EXPECT_EQ(shown(change->entries), shown(*entries));
  }

  testing::TempDir plain;
  REQUIRE_OUTSIDE_GIT(plain);
  EXPECT_FALSE(staged_change(plain.path(), kEnv));
}

// The gate takes a working file for the staged content only when its id is the staged blob's id,
// so the id must be git's own, byte for byte, in both object formats.
TEST(BlobObjectId, EqualsGitsOwnIdInBothObjectFormats) {
  using namespace std::string_literals;
  testing::TempRepo sha1_repo;
  testing::TempDir sha256_repo;
  // git -C makes the second repository use sha256 object ids.
  sha1_repo.git({"-C", sha256_repo.str(), "init", "-q", "--object-format=sha256"});
  // Empty content, plain text, bytes holding a NUL and a return, and 70,000 bytes ending in a byte
  // above ASCII.
  const std::string contents[] = {"", "export const a = 1;\n", "nul\0inside\r\n"s, std::string(70000, 'x') + "\xe9"};
  for (const std::string& content : contents) {
    SCOPED_TRACE(content.size());
    for (const std::filesystem::path& dir : {sha1_repo.path(), sha256_repo.path()}) {
      testing::TempDir scratch;
      scratch.write("f", content);
      // hash-object gives the id in the target repository's object format, without storing the
      // object.
      std::string id = sha1_repo.git({"-C", dir.string(), "hash-object", (scratch.path() / "f").string()});
      ASSERT_TRUE(id.ends_with("\n"));
      id.pop_back();
      // The length of git's id, 40 or 64 hex characters, selects which format blob_object_id uses.
      EXPECT_EQ(blob_object_id(content, id.size()), id);
    }
  }
  // A length of 12 matches neither format, so no id is made.
  EXPECT_EQ(blob_object_id("a", 12), std::nullopt) << "an abbreviated id names no format";
}

}  // namespace
}  // namespace tidewall::git

namespace tidewall::git {
namespace {

TEST(ChangeSince, ListsBranchAndStagedChangesWithRenamesAndDeletions) {
  testing::TempRepo repo;
  repo.write_and_stage("src/legacy.ts", "export const a = 1;\nexport const b = 2;\nexport const c = 3;\n");
  repo.write_and_stage("src/gone.ts", "export const gone = 1;\n");
  repo.write_and_stage("src/same.ts", "export const same = 1;\n");
  repo.commit("base");
  // Branch base marks the commit before the branch work; HEAD then advances with a rename and a
  // deletion.
  repo.git({"branch", "base"});
  repo.git({"mv", "src/legacy.ts", "src/moved.ts"});
  repo.git({"rm", "-q", "src/gone.ts"});
  repo.commit("branch work");
  repo.write_and_stage("src/staged.ts", "export const staged = 1;\n");
  repo.write("src/same.ts", "export const same = 2;\n");  // unstaged: not part of the change

  auto base = merge_base(repo.path(), "base", kEnv);
  ASSERT_TRUE(base) << base.error().text();
  // merge_base returns the id without a line feed, while rev-parse prints one.
  EXPECT_EQ(*base + "\n", repo.git({"rev-parse", "base"}));
  auto change = change_since(repo.path(), *base, kEnv);
  ASSERT_TRUE(change) << change.error().text();
  std::vector<std::string> listed;
  for (const StagedEntry& entry : change->entries) listed.push_back(std::string(1, entry.status) + " " + entry.path);
  // Committed branch work and staged changes are combined; the unstaged edit of same.ts is absent.
  EXPECT_EQ(listed, (Strings{"D src/gone.ts", "R src/moved.ts", "A src/staged.ts"}));
  EXPECT_EQ(change->renames, (std::vector<Rename>{{"src/legacy.ts", "src/moved.ts", 100}}));

  // An unknown ref fails, and the error detail names the ref.
  auto unknown = merge_base(repo.path(), "--no-such-ref", kEnv);
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().detail.find("cannot find where HEAD left --no-such-ref"), std::string::npos)
      << unknown.error().detail;
}

TEST(WorktreeChanges, TrackedEditsAndDeletionsOnlyEachOnce) {
  testing::TempRepo repo;
  repo.write_and_stage("a.ts", "a\n");
  repo.write_and_stage("b.ts", "b\n");
  repo.write_and_stage("c.ts", "c\n");
  repo.commit("base");
  // Right after a commit there are no worktree changes.
  auto clean = worktree_changes(repo.path(), kEnv);
  ASSERT_TRUE(clean) << clean.error().text();
  EXPECT_TRUE(clean->empty());

  repo.write("a.ts", "changed\n");
  fs::remove(repo.path() / "b.ts");
  repo.write("untracked.ts", "new\n");
  repo.write_and_stage("c.ts", "staged\n");  // staged and unchanged since: agrees with the index
  auto changes = worktree_changes(repo.path(), kEnv);
  ASSERT_TRUE(changes) << changes.error().text();
  // Only tracked files that were edited or deleted appear, each once; the untracked file is
  // absent.
  EXPECT_EQ(*changes, (Strings{"a.ts", "b.ts"}));
}

TEST(IndexEntries, StageZeroWithModesAndOddPaths) {
  testing::TempRepo repo;
  repo.write_and_stage("run.sh", "#!/bin/sh\n");
  // Sets the executable bit in the index only, which gives the mode 100755.
  repo.git({"update-index", "--chmod=+x", "run.sh"});
  repo.write_and_stage("dir/a\tb.ts", "x\n");
  auto entries = index_entries(repo.path(), kEnv);
  ASSERT_TRUE(entries) << entries.error().text();
  ASSERT_EQ(entries->size(), 2u);
  // dir/a\tb.ts sorts before run.sh, and its tab comes back unescaped.
  EXPECT_EQ((*entries)[0].path, "dir/a\tb.ts");
  EXPECT_EQ((*entries)[0].mode, "100644");
  // The entry's blob id equals git's own hash of the file.
  EXPECT_EQ((*entries)[0].blob + "\n", repo.git({"hash-object", "dir/a\tb.ts"}));
  EXPECT_EQ((*entries)[1].path, "run.sh");
  EXPECT_EQ((*entries)[1].mode, "100755");
}

}  // namespace
}  // namespace tidewall::git

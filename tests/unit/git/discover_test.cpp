/*
 * Checks that the quick, in-process search for a repository's top folder agrees with `git
 * rev-parse --show-toplevel` across many layouts on disk, and that it returns nullopt whenever the
 * answer depends on something it does not read. Each case builds a fresh layout in its own
 * temporary folder through a Layout's make function. It then compares find_toplevel_in_process,
 * git_answer and show_toplevel for the same directory and Environment. A second test puts
 * GIT_CEILING_DIRECTORIES in either the run's variables or this process's environment, but not
 * both, to show that only the Environment passed in steers each of the three.
 */
#include "git/discover.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "git/git.hpp"
#include "support/environment.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::git {
namespace {

using testing::kEnv;

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempRepo;

// What git itself answers in `dir`: the top folder, or nullopt when it refuses.
std::optional<std::string> git_answer(const fs::path& dir, const model::Environment& env) {
  // Runs git with the same Environment the code under test gets, so any variable added to it
  // reaches git as well.
  auto run = run_git({"rev-parse", "--show-toplevel"}, dir, env);
  // Both a failure to start git and a non-zero exit count as git refusing.
  if (!run || run->exit_code != 0) return std::nullopt;
  // Keeps only the first line, without its line feed: output "/t/repo\n" gives "/t/repo".
  return std::string(run->out.substr(0, run->out.find('\n')));
}

// Setup steps always use kEnv and fail the test on a non-zero exit, printing git's stderr or the
// reason it never started.
void git_in(const fs::path& dir, const std::vector<std::string>& args) {
  auto run = run_git(args, dir, kEnv);
  ASSERT_TRUE(run && run->exit_code == 0) << (run ? run->err : run.error().text());
}

// One layout on disk, the folder asked from, and whether the answer may be given without git.
struct Layout {
  std::string name;
  // Builds the layout under the given base folder and returns the folder to ask from.
  std::function<fs::path(const fs::path& base)> make;
  // True when the quick way must answer and match git; false when it must return nullopt and leave
  // the answer to git.
  bool answered_in_process;
  // A NAME and VALUE added to the run's variables; a value starting with "<repo>" gets that prefix
  // replaced by the repository's path.
  std::optional<std::pair<std::string, std::string>> variable = std::nullopt;
};

// The repository at base/repo with one commit, made by git.
fs::path committed_repo(const fs::path& base) {
  fs::path repo = base / "repo";
  // src/deep is made only on disk; the commit is empty, so no file is tracked.
  fs::create_directories(repo / "src/deep");
  git_in(repo, {"init", "-q"});
  // The identity is given with -c so the commit needs no user configuration, and --allow-empty
  // means nothing has to be staged.
  git_in(repo, {"-c", "user.name=t", "-c", "user.email=t@example.com", "commit", "-q", "--allow-empty", "-m", "one"});
  return repo;
}

TEST(FindToplevelInProcess, AgreesWithGitOnEveryLayout) {
  const std::vector<Layout> layouts = {
      {"the top folder", [](const fs::path& b) { return committed_repo(b); }, true},
      {"a folder deep inside", [](const fs::path& b) { return committed_repo(b) / "src/deep"; }, true},
      {"a path through a symbolic link",
       [](const fs::path& b) {
         fs::path repo = committed_repo(b);
         // The link lies outside the repository at base/link, so the asked path reaches
         // repo/src/deep only through it.
         fs::create_directory_symlink(repo / "src", b / "link");
         return b / "link/deep";
       },
       true},
      {"a linked work tree",
       [](const fs::path& b) {
         // The linked work tree is a sibling of the repository, yet the quick way is still
         // expected to answer it.
         git_in(committed_repo(b), {"worktree", "add", "-q", (b / "wt").string()});
         return b / "wt";
       },
       true},
      {"a submodule (its configuration names the work tree)",
       [](const fs::path& b) {
         fs::path repo = committed_repo(b);
         fs::create_directories(b / "lib");
         git_in(b / "lib", {"init", "-q"});
         git_in(b / "lib",
                {"-c", "user.name=t", "-c", "user.email=t@example.com", "commit", "-q", "--allow-empty", "-m", "l"});
         // Adding a submodule from a local path needs protocol.file.allow=always.
         git_in(repo, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", (b / "lib").string(), "sub"});
         return repo / "sub";
       },
       false},
      {"core.worktree set",
       [](const fs::path& b) {
         fs::path repo = committed_repo(b);
         fs::create_directories(b / "elsewhere");
         // With core.worktree pointing at another folder, the top folder is no longer the
         // repository folder.
         git_in(repo, {"config", "core.worktree", (b / "elsewhere").string()});
         return repo;
       },
       false},
      {"inside .git", [](const fs::path& b) { return committed_repo(b) / ".git/refs"; }, false},
      {"a bare repository",
       [](const fs::path& b) {
         git_in(b, {"init", "-q", "--bare", "bare.git"});
         return b / "bare.git";
       },
       false},
      {"GIT_DIR in the environment",
       [](const fs::path& b) {
         // The repository exists, but the asked folder lies outside it; only GIT_DIR, relative to
         // base/other, links them.
         committed_repo(b);
         fs::create_directories(b / "other");
         return b / "other";
       },
       false, std::pair<std::string, std::string>{"GIT_DIR", "../repo/.git"}},
      {"a ceiling above the folder", [](const fs::path& b) { return committed_repo(b) / "src/deep"; }, false,
       std::pair<std::string, std::string>{"GIT_CEILING_DIRECTORIES", "<repo>/src"}},
      {"a .git folder whose HEAD names no ref",
       [](const fs::path& b) {
         fs::path repo = committed_repo(b);
         // HEAD is overwritten so that it names no ref, while the folder still looks like a
         // repository.
         std::ofstream(repo / ".git/HEAD") << "garbage\n";
         return repo;
       },
       false},
      {"a .git file that names nothing",
       [](const fs::path& b) {
         fs::create_directories(b / "broken");
         // A .git file whose gitdir line points at a folder that does not exist.
         std::ofstream(b / "broken/.git") << "gitdir: ../nowhere\n";
         return b / "broken";
       },
       false},
  };

  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    TempDir base;
    // The base is made canonical because git prints paths with links resolved, and the expected
    // answers must compare equal to paths built here.
    fs::path dir = layout.make(fs::canonical(base.path()));
    // A variable that steers git is one of the run's, not of this process.
    model::Environment env = testing::process_environment();
    if (layout.variable) {
      std::string value = layout.variable->second;
      // With base /t, "<repo>/src" becomes "/t/repo/src"; substr(6) skips the six characters of
      // "<repo>".
      if (value.starts_with("<repo>")) value = (fs::canonical(base.path()) / "repo").string() + value.substr(6);
      // The variable goes only into the run's list and never into this process's environment.
      env.variables->push_back(layout.variable->first + "=" + value);
    }
    // git is asked first; its answer is the reference that both the quick way and show_toplevel
    // must match.
    std::optional<std::string> expected = git_answer(dir, env);
    std::optional<std::string> quick = find_toplevel_in_process(dir, env);
    if (layout.answered_in_process) {
      ASSERT_TRUE(quick.has_value());
      EXPECT_EQ(quick, expected);
    } else {
      // The streamed *quick is evaluated only when the expectation fails, that is, only when quick
      // holds a value.
      EXPECT_EQ(quick, std::nullopt) << "answered without git: " << *quick;
    }
    // Whichever way it is found, the answer is git's.
    auto shown = show_toplevel(dir, env);
    // An error from show_toplevel is mapped to nullopt, so a refusal compares equal to
    // git_answer's nullopt.
    EXPECT_EQ(shown ? std::optional<std::string>(*shown) : std::nullopt, expected);
  }
}

// The variables that decide are the run's, which git gets, and never this process's own: a ceiling
// above the folder in one but not the other gives the same answer from git and from the quick way.
TEST(FindToplevelInProcess, TheRunsVariablesDecideNotThisProcesss) {
  TempDir base;
  const fs::path repo = committed_repo(fs::canonical(base.path()));
  const fs::path deep = repo / "src/deep";
  const std::string ceiling = (repo / "src").string();
  // Turns a Result into an optional so that a failed lookup compares as nullopt.
  auto top_of = [](const util::Result<std::string>& shown) {
    return shown ? std::optional<std::string>(*shown) : std::nullopt;
  };

  {
    SCOPED_TRACE("the run's variables hold the ceiling, this process's do not");
    model::Environment env = testing::process_environment();
    // The ceiling is repo/src, above the asked folder repo/src/deep, so the search must stop
    // before it reaches the repository.
    env.variables->push_back("GIT_CEILING_DIRECTORIES=" + ceiling);
    EXPECT_EQ(find_toplevel_in_process(deep, env), std::nullopt);
    EXPECT_EQ(git_answer(deep, env), std::nullopt);
    EXPECT_EQ(top_of(show_toplevel(deep, env)), std::nullopt);
    // kEnv lacks the ceiling, so the same folder still resolves to the repository.
    EXPECT_EQ(top_of(show_toplevel(deep, kEnv)), repo.string());
  }
  {
    SCOPED_TRACE("this process's environment holds the ceiling, the run's variables do not");
    model::Environment env = testing::process_environment();
    // The ceiling is set in this process's own environment, not in env.
    ScopedEnv variable("GIT_CEILING_DIRECTORIES", ceiling);
    // env was copied before the variable was set and does not carry it, so the quick way still
    // finds the repository.
    EXPECT_EQ(find_toplevel_in_process(deep, env), repo.string());
    EXPECT_EQ(git_answer(deep, env), repo.string());
    EXPECT_EQ(top_of(show_toplevel(deep, env)), repo.string());
    // kEnv has no variable list of its own, so git inherits this process's ceiling and refuses.
    EXPECT_EQ(git_answer(deep, kEnv), std::nullopt) << "an Environment without variables takes this process's";
  }
}

}  // namespace
}  // namespace tidewall::git

/*
 * Tests run_init end to end against temporary project directories. Each test builds an Init, which
 * supplies a temporary home, a temporary engine root and a narrowed PATH. It then calls run and
 * checks the exit status, the captured stdout and stderr texts, and the files left under the
 * project. The cases cover a second run keeping files the user edited, .claude/settings.json
 * losing only gate hooks, I/O failures ending init with status 1 and a message naming path and
 * cause, and a warning for a repository subdirectory. When the test runs as root, run_unprivileged
 * forks and drops privileges so that permission bits still apply.
 */
#include "init/run.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/environment.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "util/streams.hpp"

namespace tidewall::init {
namespace {

using testing::kEnv;

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempRepo;

// Outcome of one run. status stays -1 when run_unprivileged cannot open its pipe or cannot parse
// the child's report, and out is always empty after a root run, because only status and err are
// piped back.
struct InitRun {
  int status = -1;
  std::string out, err;
};

// init with a temporary home, an engine root without skills, and no agent program on the path.
struct Init {
  TempDir home;
  TempDir engine;
  // PATH holds only the two system directories, so agent programs installed elsewhere on the test
  // machine are not on it.
  ScopedEnv path{"PATH", "/usr/bin:/bin"};

  // Each call gets fresh sinks, so out and err hold only this run's output. home and engine are
  // shared across calls, which lets a second run on the same project follow the first.
  InitRun run(const fs::path& project) const {
    util::StringSink out, err;
    InitRun result;
    result.status = run_init(project.string(), util::Streams{out, err}, home.path(), engine.path(), kEnv);
    result.out = out.text();
    result.err = err.text();
    return result;
  }
};

// Returns the first line containing prefix, starting at the prefix itself, or an empty string if
// prefix is absent. On a last line without a newline, find gives npos and npos - at exceeds the
// remaining length, so substr takes the rest. Example: text "a\nroots: [x]\n" with prefix "roots:"
// gives "roots: [x]".
std::string line_of(const std::string& text, std::string_view prefix) {
  size_t at = text.find(prefix);
  if (at == std::string::npos) return {};
  return text.substr(at, text.find('\n', at) - at);
}

// The first run sees node_modules/.bin/depcruise and writes depcruise.cjs, the .gitignore and the
// fixtures tree. The files written next act as user edits, and the second run must keep them.
TEST(RunInit, SecondRunKeepsWhatPeopleOwn) {
  Init init;
  TempRepo project;
  project.write("node_modules/.bin/depcruise", "");
  ASSERT_EQ(init.run(project.path()).status, 0);
  // This size matches the one checked against depcruise_template() in scaffold_test.
  EXPECT_EQ(project.read(".tidewall/depcruise.cjs").size(), 390u);
  EXPECT_EQ(project.read(".tidewall/.gitignore"), "stats.jsonl\n");
  EXPECT_TRUE(fs::is_directory(project.path() / ".tidewall/fixtures/src"));

  project.write(".tidewall/config.toml", "roots = [\"lib\"]\n");
  project.write(".tidewall/suppressions.json", "{\"entries\": [[\"r\", \"f\", \"h\"]]}\n");
  project.write(".tidewall/depcruise.cjs", "custom\n");
  project.write(".tidewall/.gitignore", "mine\n");
  project.write("CLAUDE.md", "rules\n");

  // The second run reports config.toml as preserved. It still warns about the default roots,
  // because the project has no source directory of its own.
  InitRun second = init.run(project.path());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err,
            "tidewall: " + (project.path() / ".tidewall/config.toml").string() +
                " already exists — preserved (not overwritten)\n"
                "tidewall: WARNING — no source roots detected; defaulting to [\"src\"] — review manually\n");
  // The fixtures/src of the first run is not a source root of the project.
  EXPECT_EQ(line_of(second.out, "roots:"), "roots:     [\"src\"]");
  // "unchanged" shows that the hook created by the first run is recognised and not rewritten.
  EXPECT_EQ(line_of(second.out, "pre-commit hook:"), "pre-commit hook: unchanged");
  EXPECT_EQ(project.read(".tidewall/config.toml"), "roots = [\"lib\"]\n");
  EXPECT_EQ(project.read(".tidewall/suppressions.json"), "{\"entries\": [[\"r\", \"f\", \"h\"]]}\n");
  EXPECT_EQ(project.read(".tidewall/depcruise.cjs"), "custom\n");
  EXPECT_EQ(project.read(".tidewall/.gitignore"), "mine\n");
  // CLAUDE.md was added only after the first run, so convention-sources.json is regenerated each
  // run while the user-owned files above are kept.
  EXPECT_NE(project.read(".tidewall/convention-sources.json").find("\"CLAUDE.md\""), std::string::npos);
}

// A suppressions.json that predates config.toml is kept byte for byte, even with keys beyond the
// empty template, and config.toml is still created beside it.
TEST(RunInit, SuppressionsLeftFromAnEarlierConfigurationStay) {
  Init init;
  TempDir project;
  project.write(".tidewall/suppressions.json", "{\"entries\": [], \"version\": 1, \"note\": \"mine\"}\n");
  ASSERT_EQ(init.run(project.path()).status, 0);
  EXPECT_TRUE(project.exists(".tidewall/config.toml"));
  EXPECT_EQ(project.read(".tidewall/suppressions.json"), "{\"entries\": [], \"version\": 1, \"note\": \"mine\"}\n");
}

TEST(RunInit, ProjectSettingsLoseOnlyTheGatesHooks) {
  struct Case {
    std::string name, before, word;
    std::optional<std::string> after;  // absent: unchanged
  };
  // The first case's only hook is a gate script under an npm package path. Pruning it empties the
  // hooks object, which is removed, and the file is re-rendered with two-space indentation.
  const Case cases[] = {
      {"only gate entries",
       R"({"hooks":{"PostToolUse":[{"hooks":[{"command":"/x/node_modules/tidewall-linux-x64/hooks/edit-hook.sh"}]}]},"a":1})",
       "pruned stale tidewall hooks", "{\n  \"a\": 1\n}\n"},
      {"foreign entries only", R"({"hooks":{"Stop":[{"hooks":[{"command":"notify"}]}]}})",
       "no tidewall hooks (untouched)", std::nullopt},
      {"not JSON", "{oops", "invalid-json (untouched)", std::nullopt},
  };
  // Each case uses a fresh Init and project. A rewrite must leave a .bak, an untouched file must
  // not, and only the non-JSON case warns on stderr.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Init init;
    TempDir project;
    project.write(".claude/settings.json", c.before);
    InitRun run = init.run(project.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(line_of(run.out, "settings:"), "settings:  .claude/settings.json — " + c.word);
    // value_or(before) makes the untouched cases assert byte-for-byte equality with the original
    // text.
    EXPECT_EQ(project.read(".claude/settings.json"), c.after.value_or(c.before));
    EXPECT_EQ(project.exists(".claude/settings.json.bak"), c.after.has_value());
    bool warned = run.err.find("tidewall: " + (project.path() / ".claude/settings.json").string() +
                               " is not valid JSON — left untouched\n") != std::string::npos;
    EXPECT_EQ(warned, c.word == "invalid-json (untouched)");
  }
}

// A project path that is a regular file fails at the first mkdir, before anything reaches stdout.
TEST(RunInit, FailuresEndInitWithTheCause) {
  Init init;
  TempDir dir;
  dir.write("a-file", "x");
  InitRun on_file = init.run(dir.path() / "a-file");
  EXPECT_EQ(on_file.status, 1);
  EXPECT_EQ(on_file.err, "tidewall: init failed: io: mkdir " + (dir.path() / "a-file/.tidewall/rules/ast").string() +
                             ": Not a directory\n");
  EXPECT_EQ(on_file.out, "");

  // Project settings that cannot be read end init after the scaffold was written.
  TempDir project;
  // A directory at the settings path makes the read fail with "Is a directory".
  fs::create_directories(project.path() / ".claude/settings.json");
  InitRun unreadable = init.run(project.path());
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err, "tidewall: init failed: io: read " + (project.path() / ".claude/settings.json").string() +
                                ": Is a directory\n");
  // config.toml is still there, so a late failure does not roll back the scaffold already written.
  EXPECT_TRUE(project.exists(".tidewall/config.toml"));
}

// Permission bits do not stop root, so a run as root drops to an unprivileged user first, in a
// child process, and hands its result back through a pipe.
InitRun run_unprivileged(const Init& init, const fs::path& project) {
  // Without root, permission bits already apply, so the run happens in-process and keeps its
  // stdout too.
  if (::geteuid() != 0) return init.run(project);
  int fds[2];
  // If the pipe cannot be made, a default InitRun with status -1 comes back, and the caller's
  // status check fails on it.
  if (::pipe(fds) != 0) return {};
  pid_t child = ::fork();
  // The child drops groups, then gid, then uid; setuid comes last because after it the process
  // could no longer change groups or gid. Exit 99 marks a failed drop and exit 98 a short write.
  if (child == 0) {
    ::close(fds[0]);
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(99);
    InitRun run = init.run(project);
    // Report format: status, newline, then err. For example "1\ntidewall: init failed: ...".
    std::string message = std::to_string(run.status) + '\n' + run.err;
    ssize_t written = ::write(fds[1], message.data(), message.size());
    ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 98);
  }
  ::close(fds[1]);
  std::string message;
  char buf[4096];
  // The parent closed its copy of the write end, so read returns 0 once the child's end closes. If
  // that copy stayed open, this loop would never end.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  // A nonzero exit here means the child reported nothing usable: it exited with 99 or 98, or it
  // ended abnormally.
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << "the unprivileged run did not report";
  InitRun run;
  size_t newline = message.find('\n');
  // Without a newline, nothing was reported, so status stays -1.
  if (newline == std::string::npos) return run;
  // stoi reads the text before the first newline; "1\ntidewall: x\n" gives status 1 and err
  // "tidewall: x\n".
  run.status = std::stoi(message.substr(0, newline));
  run.err = message.substr(newline + 1);
  return run;
}

TEST(RunInit, ReadOnlyProjectDirectory) {
  Init init;
  TempDir project;
  // Reachable by anyone (an unprivileged run must get as far as the missing write permission),
  // writable by nobody.
  fs::permissions(project.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  InitRun run = run_unprivileged(init, project.path());
  // Write access returns right after the run, so the directory is writable again whatever the
  // checks find.
  fs::permissions(project.path(), fs::perms::owner_all);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tidewall: init failed: io: mkdir " + (project.path() / ".tidewall/rules/ast").string() +
                         ": Permission denied\n");
}

// A project below the top of a repository still gets the hook, plus a warning naming the work-tree
// top whose config the hook reads. That top appears in canonical form, while the project path
// appears as given.
TEST(RunInit, SubdirectoryOfARepositoryIsNotGatedByTheHook) {
  Init init;
  TempRepo repo;
  fs::create_directories(repo.path() / "packages/web/src");
  InitRun run = init.run(repo.path() / "packages/web");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "tidewall: WARNING — " + (repo.path() / "packages/web").string() +
                         " is not the top of its git work tree: the pre-commit hook gates commits only through " +
                         fs::canonical(repo.path()).string() + "/.tidewall/config.toml\n");
  EXPECT_EQ(line_of(run.out, "pre-commit hook:"), "pre-commit hook: created");
}

}  // namespace
}  // namespace tidewall::init

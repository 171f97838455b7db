/*
 * Checks run_process and start_process by running real shell commands and small tools and
 * inspecting the ProcessResult: collected stdout and stderr, exit code or signal, and timed_out.
 * run_sh wraps the common case of a shell script with no timeout, search path or input. The tests
 * cover streams large enough to fill pipes, working directory, empty stdin, spawn errors and a
 * given search path. They also cover fed input, an output consumer and timeouts that reach
 * grandchildren. Last comes start_process, which returns while the child runs and gives its result
 * from finish().
 */
#include "util/process.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>

#include "support/temp_repo.hpp"

namespace tidewall::util {
namespace {

using testing::TempDir;

// A spawn failure is recorded as a non-fatal failure, and a default ProcessResult is returned so
// the caller's own checks can still run.
ProcessResult run_sh(const std::string& script, std::filesystem::path cwd = {}) {
  auto result = run_process(
      {.argv = {"sh", "-c", script}, .cwd = cwd, .timeout = std::nullopt, .search_path = std::nullopt, .input = {}});
  EXPECT_TRUE(result) << result.error().text();
  return result ? *result : ProcessResult{};
}

TEST(RunProcess, DrainsLargeInterleavedStreamsWithoutBlocking) {
  // Each stream far exceeds a pipe buffer; reading one to EOF first would deadlock.
  ProcessResult r = run_sh(
      "i=0; while [ $i -lt 2000 ]; do echo out-line-$i-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; "
      "echo err-line-$i-yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy >&2; i=$((i+1)); done");
  EXPECT_EQ(r.exit_code, 0);
  // All 2000 lines arrive on each stream, out from its first line and err through the tail of its
  // last.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2000);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2000);
  EXPECT_TRUE(r.out.starts_with("out-line-0-"));
  EXPECT_TRUE(r.err.ends_with("yy\n"));
}

TEST(RunProcess, ReportsExitCodeSignalAndWorkingDirectory) {
  EXPECT_EQ(run_sh("exit 3").exit_code, 3);
  // The shell kills itself with signal 9, so there is no exit code and signal holds 9.
  ProcessResult killed = run_sh("kill -9 $$");
  EXPECT_FALSE(killed.exit_code.has_value());
  EXPECT_EQ(killed.signal, 9);
  EXPECT_EQ(run_sh("pwd", "/usr").out, "/usr\n");
}

// cat must see end of input at once; otherwise the run would hang before echo done.
TEST(RunProcess, ChildSeesEmptyStdin) { EXPECT_EQ(run_sh("cat; echo done").out, "done\n"); }

// A program that cannot be found gives an error rather than a result, with the system's message in
// detail; a missing working directory also fails to start.
TEST(RunProcess, MissingProgramOrDirectoryIsASpawnError) {
  auto missing =
      run_process({.argv = {"tidewall-no-such-program-xyz"}, .cwd = {}, .timeout = {}, .search_path = {}, .input = {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail, "No such file or directory");
  auto bad_cwd =
      run_process({.argv = {"true"}, .cwd = "/no/such/dir/anywhere", .timeout = {}, .search_path = {}, .input = {}});
  EXPECT_FALSE(bad_cwd);
}

TEST(RunProcess, AGivenSearchPathDecidesWhichProgramRuns) {
  TempDir dir;
  dir.write("first/tool", "#!/bin/sh\necho first\n");
  dir.write("second/tool", "#!/bin/sh\necho second\n");
  dir.write("second/plain", "not executable\n");
  for (const char* rel : {"first/tool", "second/tool"}) {
    // Only the two tools get the executable bit; second/plain stays a non-executable file.
    std::filesystem::permissions(dir.path() / rel, std::filesystem::perms::owner_all);
  }
  std::filesystem::create_directory(dir.path() / "first/plain");  // a directory is not a program
  // The two directories are joined with an empty entry between them; "tool" exists in both, and
  // the first one listed wins.
  const std::string path = (dir.path() / "first").string() + "::" + (dir.path() / "second").string();
  auto run = [&](std::string name, std::optional<std::string> search_path) {
    return run_process(
        {.argv = {std::move(name)}, .cwd = {}, .timeout = {}, .search_path = std::move(search_path), .input = {}});
  };

  auto first = run("tool", path);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->out, "first\n");
  EXPECT_FALSE(run("plain", path)) << "neither a directory nor a file without the executable bit runs";
  // sh is not in second, and the process's own PATH is not consulted, so the run fails even though
  // sh exists elsewhere.
  auto missing = run("sh", (dir.path() / "second").string());
  ASSERT_FALSE(missing) << "only the given path is searched, not the process's own";
  EXPECT_EQ(missing.error().detail, "No such file or directory");
  // An empty search path does not matter when the name contains a slash.
  auto absolute = run("/bin/sh", "");
  EXPECT_TRUE(absolute) << "a path with a slash is run as it is";
}

TEST(RunProcess, FeedsStandardInputWhileReadingTheAnswer) {
  // Far more than a pipe holds in each direction: feeding first and reading later would deadlock.
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + "\n";
  auto echoed = run_process({.argv = {"cat"}, .cwd = {}, .timeout = {}, .search_path = {}, .input = input});
  ASSERT_TRUE(echoed) << echoed.error();
  // All 2,288,890 bytes, 200000 lines of "line N", come back unchanged.
  EXPECT_EQ(echoed->out, input);

  // A child that reads only part of its input still gives its answer.
  auto partial =
      run_process({.argv = {"head", "-n", "2"}, .cwd = {}, .timeout = {}, .search_path = {}, .input = input});
  ASSERT_TRUE(partial) << partial.error();
  EXPECT_EQ(partial->out, "line 0\nline 1\n");
  EXPECT_EQ(partial->exit_code, 0);
}

TEST(RunProcess, AnOutputConsumerTakesEveryByteInOrder) {
  // Far more than one read takes, fed on standard input while the answer is read.
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + "\n";
  struct Case {
    std::string_view name;
    std::vector<std::string> argv;
    std::optional<std::string> input;
    std::string out;
    std::string err;
    std::optional<int> exit_code;
  };
  // The rows feed the large input to cat; run a child that writes only to stderr and exits 4; and
  // mix stdout holding an embedded NUL with stderr. The consumer must receive the NUL like any
  // other byte.
  const Case cases[] = {
      {"many reads", {"cat"}, input, input, "", 0},
      {"no output", {"sh", "-c", "echo e >&2; exit 4"}, std::nullopt, "", "e\n", 4},
      {"both streams",
       {"sh", "-c", "printf 'a\\0b'; echo e >&2; printf c"},
       std::nullopt,
       std::string("a\0bc", 4),
       "e\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string taken;
    size_t pieces = 0;
    auto result = run_process({.argv = c.argv,
                               .cwd = {},
                               .timeout = std::chrono::seconds(60),
                               .search_path = {},
                               .input = c.input,
                               .on_output = [&](std::string_view piece) {
                                 // Every piece handed to the consumer is non-empty; pieces are
                                 // appended in arrival order and counted.
                                 EXPECT_FALSE(piece.empty());
                                 taken += piece;
                                 ++pieces;
                               }});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(taken, c.out);
    EXPECT_EQ(result->out, "") << "what the consumer took is not kept as well";
    EXPECT_EQ(result->err, c.err) << "the error stream is still collected";
    EXPECT_EQ(result->exit_code, c.exit_code);
    // Only the 2,288,890-byte row is large enough to require more than one piece.
    if (c.out.size() > 65536) {
      EXPECT_GT(pieces, 1u);
    }
  }

  // The timeout still ends a child whose output goes to a consumer.
  size_t taken = 0;
  // The child prints "start" and a newline, 6 bytes, then sleeps far past the 300 ms limit; those
  // 6 bytes must already have reached the consumer when timed_out is set.
  auto slow = run_process({.argv = {"sh", "-c", "echo start; sleep 30"},
                           .cwd = {},
                           .timeout = std::chrono::milliseconds(300),
                           .search_path = {},
                           .input = {},
                           .on_output = [&](std::string_view piece) { taken += piece.size(); }});
  ASSERT_TRUE(slow) << slow.error();
  EXPECT_TRUE(slow->timed_out);
  EXPECT_EQ(taken, 6u);
}

TEST(RunProcess, TimeoutKillsTheChildAndItsChildren) {
  // The background sleep inherits the shell's stdout, so it too holds the output pipe open;
  // timed_out with no exit code and empty out shows the shell never reached echo.
  auto result = run_process({.argv = {"sh", "-c", "sleep 30 & sleep 30; echo never"},
                             .cwd = {},
                             .timeout = std::chrono::milliseconds(300),
                             .search_path = {},
                             .input = {}});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timed_out);
  EXPECT_FALSE(result->exit_code.has_value());
  EXPECT_EQ(result->out, "");
}

TEST(StartProcess, RunsBesideTheCallerAndAnswersOnFinish) {
  // The child waits for a file the caller writes after starting it: the start does not wait.
  TempDir dir;
  const std::filesystem::path flag = dir.path() / "go";
  // The child polls every 10 ms for "go" in its working directory, then copies stdin to stdout and
  // writes done to stderr.
  auto started = start_process({.argv = {"sh", "-c", "while [ ! -e go ]; do sleep 0.01; done; cat; echo done >&2"},
                                .cwd = dir.path(),
                                .timeout = std::chrono::seconds(20),
                                .search_path = {},
                                .input = std::string("fed at finish\n")});
  ASSERT_TRUE(started) << started.error();
  // Written only after start_process returned; had the start waited for the child, the loop would
  // only end at the 20 s timeout.
  dir.write("go", "");
  // finish() blocks until the child ends and returns the same fields run_process gives.
  ProcessResult result = started->finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "fed at finish\n");
  EXPECT_EQ(result.err, "done\n");

  // A missing program is reported by start_process itself, with the same detail as run_process.
  auto missing = start_process(
      {.argv = {"tidewall-no-such-program-xyz"}, .cwd = {}, .timeout = {}, .search_path = {}, .input = {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail, "No such file or directory");
}

TEST(StartProcess, ADroppedChildIsKilledAndReaped) {
  // The timed run is traced as an own process group and the untimed one as the caller's; both must
  // be cleaned up when dropped.
  for (bool own_group : {false, true}) {
    SCOPED_TRACE(own_group ? "own process group" : "caller's process group");
    {
      auto started =
          start_process({.argv = {"sh", "-c", "echo $$; exec sleep 30"},
                         .cwd = {},
                         .timeout = own_group ? std::optional(std::chrono::milliseconds(60000)) : std::nullopt,
                         .search_path = {},
                         .input = {}});
      // started leaves scope at the closing brace without finish(), while its child is still
      // sleeping.
      ASSERT_TRUE(started) << started.error();
    }
    // Reaped as it was dropped: no such process is left, not even a zombie waiting for us.
    errno = 0;
    // waitpid with -1 and WNOHANG fails with ECHILD only when the test process has no child left;
    // 0 would mean one still runs, and a pid an unreaped one.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

}  // namespace
}  // namespace tidewall::util

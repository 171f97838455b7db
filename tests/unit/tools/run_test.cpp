/*
 * Tests run_tool, which spawns a program with a working directory, optional time limit, search
 * path and input, and captures both streams together with the exit code or signal. run_failure
 * turns such an output and limit into an error text, or into none when the run ended normally.
 * run_tool_json uses both and parses standard output as one JSON value, failing with a tool error
 * otherwise. run_failure is fed hand-built ToolOutput values; the other tests spawn sh.
 */
#include "tools/run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_repo.hpp"
#include "util/json.hpp"

namespace tidewall::tools {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::TempDir;

// UTF-8 bytes of U+FFFD, the replacement character that invalid input bytes become in captured
// text.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

ToolOutput run_sh(const std::string& script, const fs::path& cwd = "/") {
  // Every option besides the script and working directory is left empty, including the time limit.
  return run_tool({.argv = {"sh", "-c", script}, .cwd = cwd, .timeout = {}, .search_path = {}, .input = {}});
}

TEST(RunTool, CapturesMegabytesOnBothStreamsWithTheExitCode) {
  // Both streams far exceed a pipe buffer and are written at the same time.
  ToolOutput out = run_sh(
      "head -c 3000000 /dev/zero | tr '\\000' a & "
      "head -c 2000000 /dev/zero | tr '\\000' b >&2; wait; exit 3");
  ASSERT_TRUE(out.spawned);
  EXPECT_FALSE(out.spawnError);
  EXPECT_EQ(out.exitCode, 3);
  EXPECT_EQ(out.stdout_text, std::string(3000000, 'a'));
  EXPECT_EQ(out.stderr_text, std::string(2000000, 'b'));
}

TEST(RunTool, DecodesInvalidUtf8RunsInTheRootWithEmptyStdin) {
  TempDir dir;
  // The byte \377 is not valid UTF-8. cat ends at once only if standard input is empty. pwd -P
  // prints the resolved directory, hence the comparison with fs::canonical.
  ToolOutput out = run_sh("printf 'ok\\377\\n'; cat; pwd -P", dir.path());
  ASSERT_TRUE(out.spawned);
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.stdout_text, "ok" + std::string(kReplacement) + "\n" + fs::canonical(dir.path()).string() + "\n");
}

TEST(RunTool, SignalDeathLeavesNoExitCode) {
  // The shell kills itself with SIGKILL, so there is no exit code; output written before that must
  // still be kept.
  ToolOutput out = run_sh("echo partial; kill -9 $$");
  ASSERT_TRUE(out.spawned);
  EXPECT_FALSE(out.exitCode);
  EXPECT_EQ(out.signal, 9);
  EXPECT_EQ(out.stdout_text, "partial\n");
}

// A limit of one millisecond runs out before any of these could answer, so each is cut by the
// limit and never by luck of timing: the runner must end the tool (and the children that hold its
// output open) and must not take what it printed for an answer.
TEST(RunToolJson, AToolStillRunningAtItsLimitIsAFailure) {
  struct Case {
    std::string_view name;
    std::string_view script;
  };
  // In the middle two cases, a background sleep keeps the output pipe open after the shell itself
  // has gone, so waiting for end of file alone would take 30 seconds.
  constexpr Case kCases[] = {
      {"never ends", "exec sleep 30"},
      {"its own child holds the output open", "sleep 30 & sleep 30"},
      {"exits while its child holds the output open", "sleep 30 & exit 0"},
      {"prints a whole answer, then hangs", "echo '{}'; exec sleep 30"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto result = run_tool_json("knip", {.argv = {"sh", "-c", std::string(c.script)},
                                         .cwd = "/",
                                         .timeout = milliseconds(1),
                                         .search_path = {},
                                         .input = {}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, util::CoreError::Kind::tool);
    // One millisecond is written as 0.001s.
    EXPECT_EQ(result.error().detail, "knip failed: timed out after 0.001s");
  }
}

TEST(RunFailure, NamesWhyARunDidNotEndNormally) {
  struct Case {
    std::string_view name;
    ToolOutput output;
    std::optional<milliseconds> limit;
    std::optional<std::string> want;
  };
  auto started = [](bool timed_out, int signal, std::optional<int> exit_code) {
    ToolOutput out;
    out.spawned = true;
    out.timedOut = timed_out;
    out.signal = signal;
    out.exitCode = exit_code;
    return out;
  };
  ToolOutput not_started;
  not_started.spawnError = "Permission denied";
  // Limits are shown in seconds: 5000 ms becomes "5s", 2500 ms "2.5s" and 1 ms "0.001s". A timeout
  // is reported instead of the signal 9 that ended the run. A run with no timeout or signal gives
  // no error whatever its exit code.
  const Case cases[] = {
      {"not started", not_started, std::nullopt, "jscpd failed: Permission denied"},
      {"not started, no description", ToolOutput{}, std::nullopt, "jscpd failed: spawn failed"},
      {"whole seconds", started(true, 9, std::nullopt), milliseconds(5000), "jscpd failed: timed out after 5s"},
      {"fraction of a second", started(true, 9, std::nullopt), milliseconds(2500),
       "jscpd failed: timed out after 2.5s"},
      {"one millisecond", started(true, 9, std::nullopt), milliseconds(1), "jscpd failed: timed out after 0.001s"},
      {"timed out without a known limit", started(true, 9, std::nullopt), std::nullopt, "jscpd failed: timed out"},
      {"killed by a signal", started(false, 11, std::nullopt), std::nullopt, "jscpd failed: killed by signal 11"},
      {"non-zero exit is data", started(false, 0, 2), milliseconds(5000), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_failure("jscpd", c.output, c.limit), c.want);
  }
}

TEST(RunTool, UnstartableProgramIsNotSpawned) {
  TempDir dir;
  dir.write("plain.txt", "not a program\n");
  struct Case {
    std::string_view name;
    std::string program;
    fs::path cwd;
  };
  // Spawning fails for a missing program, for a file without execute permission, and for a working
  // directory that does not exist.
  const Case cases[] = {
      {"missing program", (dir.path() / "no-such-tool").string(), dir.path()},
      {"not executable", (dir.path() / "plain.txt").string(), dir.path()},
      {"missing directory", "sh", dir.path() / "gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolOutput out =
        run_tool({.argv = {c.program, "-c", "echo hi"}, .cwd = c.cwd, .timeout = {}, .search_path = {}, .input = {}});
    EXPECT_FALSE(out.spawned);
    ASSERT_TRUE(out.spawnError);
    // A failed spawn must carry a non-empty description and no exit code or output.
    EXPECT_FALSE(out.spawnError->empty());
    EXPECT_FALSE(out.exitCode);
    EXPECT_EQ(out.stdout_text, "");
  }
}

TEST(RunToolJson, ReadsTheAnswerOrNamesTheFailure) {
  TempDir dir;
  struct Case {
    std::string_view name;
    std::string program;
    std::string script;
    std::optional<milliseconds> timeout;
    std::optional<nlohmann::json> want_value;
    std::string want_error;  // the whole error, or only its start when not `exact`
    bool exact = true;
  };
  const std::string missing = (dir.path() / "knip").string();
  // An exit status of 1 is not an error, and whitespace around a single value is accepted. Empty
  // output, leading text or two values are parse errors. A missing program gives the spawn
  // description. A signal outweighs complete JSON already printed.
  const Case cases[] = {
      {"valid JSON despite exit 1",
       "sh",
       "printf ' {\"a\": [1, 2]}\\n'; exit 1",
       {},
       nlohmann::json{{"a", {1, 2}}},
       ""},
      {"empty output", "sh", "exit 0", {}, std::nullopt, "knip JSON parse error: ", false},
      {"text before JSON", "sh", "echo 'warning'; echo '{}'", {}, std::nullopt, "knip JSON parse error: ", false},
      {"two values", "sh", "echo '{} {}'", {}, std::nullopt, "knip JSON parse error: ", false},
      {"missing program", missing, "", {}, std::nullopt, "knip failed: No such file or directory"},
      {"killed by a signal after printing JSON",
       "sh",
       "echo '{}'; kill -9 $$",
       {},
       std::nullopt,
       "knip failed: killed by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {c.program};
    // Only sh receives a script; the missing program runs with its path alone.
    if (c.program == "sh") argv.insert(argv.end(), {"-c", c.script});
    auto result =
        run_tool_json("knip", {.argv = argv, .cwd = dir.path(), .timeout = c.timeout, .search_path = {}, .input = {}});
    if (c.want_value) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, *c.want_value);
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, util::CoreError::Kind::tool);
    const std::string& error = result.error().detail;
    if (c.exact) {
      EXPECT_EQ(error, c.want_error);
    } else {
      EXPECT_TRUE(error.starts_with(c.want_error)) << error;
      // The error must go on past the prefix, carrying the parser's own description.
      EXPECT_GT(error.size(), c.want_error.size()) << "the reader's description is missing";
    }
  }
}

}  // namespace
}  // namespace tidewall::tools

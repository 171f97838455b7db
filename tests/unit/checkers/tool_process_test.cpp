/*
 * Tests the process runner that checkers use to start external tools, and the helpers built on its
 * ToolOutput. run_tool captures stdout, stderr, an exit code or a killing signal, a timeout flag,
 * and a spawn error when the program cannot start. run_tool_json parses stdout as a single JSON
 * value and reports every other outcome as a tool error that carries the label. timeout_setting
 * turns a checker's settings into an optional limit, and run_failure turns an abnormal ToolOutput
 * into a failure Problem. The timeout wording comes from those settings.
 */
#include "checkers/tool_process.hpp"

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

namespace tidewall::checkers {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::TempDir;

// Expected in place of an invalid byte in decoded output; the bytes are compared as they stand.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Runs a shell script through run_tool with an empty searchPath and no time limit unless one is
// passed, so each test sets only what it checks.
ToolOutput run_sh(const std::string& script, const fs::path& cwd = "/",
                  std::optional<milliseconds> timeout = std::nullopt) {
  return run_tool({.program = "sh", .args = {"-c", script}, .cwd = cwd, .searchPath = {}, .timeout = timeout});
}

// The "&" and "wait" let stdout and stderr be written at the same time while the shell still ends
// only after both writers finish. "exit 3" shows the exit code passes through unchanged.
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
  // printf writes a byte that is not valid UTF-8. cat returns at once only if stdin is empty and
  // closed. pwd -P prints the physical working directory.
  ToolOutput out = run_sh("printf 'ok\\377\\n'; cat; pwd -P", dir.path());
  ASSERT_TRUE(out.spawned);
  EXPECT_EQ(out.exitCode, 0);
  // canonical() resolves any symlink in the temporary path so it matches pwd -P.
  EXPECT_EQ(out.stdout_text, "ok" + std::string(kReplacement) + "\n" + fs::canonical(dir.path()).string() + "\n");
}

TEST(RunTool, SignalDeathLeavesNoExitCode) {
  // $$ is the shell itself, so the shell dies from SIGKILL after flushing "partial". Output
  // written before the signal is still captured.
  ToolOutput out = run_sh("echo partial; kill -9 $$");
  ASSERT_TRUE(out.spawned);
  // A signal death sets signal and leaves exitCode empty; the two never both describe one run.
  EXPECT_FALSE(out.exitCode);
  EXPECT_EQ(out.signal, 9);
  EXPECT_EQ(out.stdout_text, "partial\n");
}

TEST(RunTool, TimeoutKillsTheToolAndItsChildren) {
  // The background sleep keeps the output pipe open: only killing the whole group ends the wait.
  ToolOutput out = run_sh("sleep 60 & echo started; sleep 60", "/", milliseconds(200));
  ASSERT_TRUE(out.spawned);
  // A timed-out run reports timedOut and no exit code, and keeps what was printed before the kill.
  EXPECT_TRUE(out.timedOut);
  EXPECT_FALSE(out.exitCode);
  EXPECT_EQ(out.stdout_text, "started\n");
}

TEST(RunTool, UnstartableProgramIsNotSpawned) {
  TempDir dir;
  dir.write("plain.txt", "not a program\n");
  struct Case {
    std::string_view name;
    std::string program;
    fs::path cwd;
  };
  // Three ways a start can fail: the file is absent, the file exists without execute permission,
  // or the working directory is missing. Each must set a non-empty spawnError, no exit code and no
  // output.
  const Case cases[] = {
      {"missing program", (dir.path() / "no-such-tool").string(), dir.path()},
      {"not executable", (dir.path() / "plain.txt").string(), dir.path()},
      {"missing directory", "sh", dir.path() / "gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolOutput out =
        run_tool({.program = c.program, .args = {"-c", "echo hi"}, .cwd = c.cwd, .searchPath = {}, .timeout = {}});
    EXPECT_FALSE(out.spawned);
    ASSERT_TRUE(out.spawnError);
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
  // Worked outcomes: exit 1 with valid JSON is still a value, and the surrounding whitespace is
  // accepted. Empty output, text before the JSON, or two values give the parse-error prefix plus
  // the reader's own text. A signal after valid JSON is a failure. 2500 ms prints as "2.5s".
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
      {"timed out", "sh", "sleep 60", milliseconds(2500), std::nullopt, "knip failed: timed out after 2.5s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    // Only "sh" gets arguments; the missing program is started with none, since it never runs.
    if (c.program == "sh") args = {"-c", c.script};
    auto result = run_tool_json(
        "knip", {.program = c.program, .args = args, .cwd = dir.path(), .searchPath = {}, .timeout = c.timeout});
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
      EXPECT_GT(error.size(), c.want_error.size()) << "the reader's description is missing";
    }
  }
}

TEST(TimeoutSetting, OnlyAPositiveNumberOfSecondsLimitsATool) {
  struct Case {
    std::string_view name;
    nlohmann::json settings;
    std::optional<milliseconds> want;
  };
  // Seconds become milliseconds, so 2.5 gives 2500. Zero, negatives, text, booleans, an absent
  // key, and settings that are not an object all give no limit.
  const Case cases[] = {
      {"whole seconds", {{"timeout", 5}}, milliseconds(5000)},
      {"fraction", {{"timeout", 2.5}}, milliseconds(2500)},
      {"zero", {{"timeout", 0}}, std::nullopt},
      {"negative", {{"timeout", -3}}, std::nullopt},
      {"text", {{"timeout", "5"}}, std::nullopt},
      {"boolean", {{"timeout", true}}, std::nullopt},
      {"absent", nlohmann::json::object(), std::nullopt},
      {"settings not a table", nlohmann::json::array({5}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(timeout_setting(c.settings), c.want);
  }
}

TEST(RunFailure, NamesWhyARunDidNotEndNormally) {
  // The timeout in these settings is the one run_failure prints. The ToolOutput records only that
  // a timeout happened, not its length.
  const nlohmann::json limited = {{"timeout", 5}};
  // Each ToolOutput sets only the fields for one outcome; the rest keep their defaults.
  ToolOutput not_started;
  not_started.spawnError = "Permission denied";
  ToolOutput timed_out;
  timed_out.spawned = true;
  timed_out.timedOut = true;
  timed_out.signal = 9;
  ToolOutput killed;
  killed.spawned = true;
  killed.signal = 11;
  ToolOutput exited;
  exited.spawned = true;
  exited.exitCode = 2;

  EXPECT_EQ(run_failure("jscpd", not_started, limited), Problem::failure("jscpd failed: Permission denied"));
  // timed_out also carries signal 9 from the kill. The result shows a timeout outranks the signal
  // it caused.
  EXPECT_EQ(run_failure("tsc(tsconfig.json)", timed_out, limited),
            Problem::failure("tsc(tsconfig.json) failed: timed out after 5s"));
  EXPECT_EQ(run_failure("type-coverage", killed, limited),
            Problem::failure("type-coverage failed: killed by signal 11"));
  EXPECT_EQ(run_failure("jscpd", exited, limited), std::nullopt) << "a non-zero exit is data, not a failure";
  // The same timed_out output with a 2.5 s setting prints "2.5s". The printed length follows the
  // settings argument alone.
  EXPECT_EQ(run_failure("knip", timed_out, {{"timeout", 2.5}}), Problem::failure("knip failed: timed out after 2.5s"));
}

}  // namespace
}  // namespace tidewall::checkers

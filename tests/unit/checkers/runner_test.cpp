/*
 * Tests the runner helpers that launch tools and shape their results. run_tool spawns a program in
 * a working directory with empty stdin and collects both streams, the exit code, signal, timeout
 * flag and spawn error into a ToolOutput. run_tool_json and run_failure turn that output into a
 * parsed value or a labelled failure text, and timeout_setting reads the limit from settings. The
 * rest covers finding tools (find_local_tool, find_tsc, find_seamprobe) and building violation
 * text: source_line fetches a snippet, truncate_message caps text at 90 characters, and
 * ensure_cache_dir prepares the cache directory.
 */
#include "checkers/runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "util/text.hpp"

namespace tidewall::checkers {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_script;

// The UTF-8 bytes that run_tool is expected to put in place of an invalid byte in a tool's output.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Runs script through sh -c; the working directory defaults to / and no time limit applies unless
// one is given.
ToolOutput run_sh(const std::string& script, const fs::path& cwd = "/",
                  std::optional<milliseconds> timeout = std::nullopt) {
  return run_tool("sh", {"-c", script}, cwd, timeout);
}

TEST(RunTool, CapturesMegabytesOnBothStreamsWithTheExitCode) {
  // Both streams far exceed a pipe buffer and are written at the same time.
  ToolOutput out = run_sh(
      "head -c 3000000 /dev/zero | tr '\\000' a & "
      "head -c 2000000 /dev/zero | tr '\\000' b >&2; wait; exit 3");
  // Exit code 3 comes from the shell after wait, so it is seen only if both streams were drained
  // to the end without either writer stalling.
  ASSERT_TRUE(out.spawned);
  EXPECT_FALSE(out.spawnError);
  EXPECT_EQ(out.exitCode, 3);
  EXPECT_EQ(out.stdout_text, std::string(3000000, 'a'));
  EXPECT_EQ(out.stderr_text, std::string(2000000, 'b'));
}

TEST(RunTool, DecodesInvalidUtf8RunsInTheRootWithEmptyStdin) {
  TempDir dir;
  // cat copies stdin, so its silence shows stdin is empty and closed. pwd -P prints the physical
  // directory, hence the canonical path on the expected side when the temp path runs through a
  // symlink.
  ToolOutput out = run_sh("printf 'ok\\377\\n'; cat; pwd -P", dir.path());
  ASSERT_TRUE(out.spawned);
  EXPECT_EQ(out.exitCode, 0);
  // Byte \377 can never appear in valid UTF-8, so only it is replaced while the surrounding ok and
  // newline come through untouched.
  EXPECT_EQ(out.stdout_text, "ok" + std::string(kReplacement) + "\n" + fs::canonical(dir.path()).string() + "\n");
}

TEST(RunTool, SignalDeathLeavesNoExitCode) {
  // $$ is the shell's own pid, so the shell kills itself with signal 9 after writing the partial
  // line.
  ToolOutput out = run_sh("echo partial; kill -9 $$");
  ASSERT_TRUE(out.spawned);
  EXPECT_FALSE(out.exitCode);
  EXPECT_EQ(out.signal, 9);
  EXPECT_EQ(out.stdout_text, "partial\n");
}

TEST(RunTool, TimeoutKillsTheToolAndItsChildren) {
  // The background sleep keeps the output pipe open: only killing the whole group ends the wait.
  ToolOutput out = run_sh("sleep 60 & echo started; sleep 60", "/", milliseconds(200));
  ASSERT_TRUE(out.spawned);
  // On a timeout exitCode stays empty and the output written before the kill is kept.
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
  // Each case fails before any program runs: a missing file, a file without execute permission,
  // and a working directory that does not exist, which counts as a spawn failure even for a valid
  // program like sh.
  const Case cases[] = {
      {"missing program", (dir.path() / "no-such-tool").string(), dir.path()},
      {"not executable", (dir.path() / "plain.txt").string(), dir.path()},
      {"missing directory", "sh", dir.path() / "gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolOutput out = run_tool(c.program, {"-c", "echo hi"}, c.cwd);
    EXPECT_FALSE(out.spawned);
    // spawnError must carry a description, and neither an exit code nor any output is reported.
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
  // A path with nothing at it. The label passed to run_tool_json is always "knip", so every error
  // text starts with it whatever program actually ran.
  const std::string missing = (dir.path() / "knip").string();
  // The output must be exactly one JSON value; surrounding whitespace is allowed. Leading text, an
  // empty stream or a second value is a parse error with a description after the prefix. The exit
  // status is ignored once JSON parses, but a kill by signal, a missing program or a timeout fails
  // even if JSON was printed, and 2500 ms shows as 2.5s.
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
    // Only sh gets arguments; the missing program is called with none.
    if (c.program == "sh") args = {"-c", c.script};
    auto result = run_tool_json("knip", c.program, args, dir.path(), c.timeout);
    if (c.want_value) {
      ASSERT_TRUE(std::holds_alternative<nlohmann::json>(result)) << std::get<std::string>(result);
      EXPECT_EQ(std::get<nlohmann::json>(result), *c.want_value);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    const std::string& error = std::get<std::string>(result);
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
  // The timeout member is read in seconds and returned in milliseconds, 2.5 becoming 2500. Zero,
  // negative, text, boolean, a missing member, or settings that are not an object all mean no
  // limit.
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
  const nlohmann::json limited = {{"timeout", 5}};
  ToolOutput not_started;
  not_started.spawnError = "Permission denied";
  ToolOutput timed_out;
  timed_out.spawned = true;
  timed_out.timedOut = true;
  // The timed-out run also carries signal 9, and the timeout wording must take precedence over the
  // signal.
  timed_out.signal = 9;
  ToolOutput killed;
  killed.spawned = true;
  killed.signal = 11;
  ToolOutput exited;
  exited.spawned = true;
  exited.exitCode = 2;

  EXPECT_EQ(run_failure("jscpd", not_started, limited), "jscpd failed: Permission denied");
  // The seconds in the timeout message come from the settings passed in, 5 here, not from anything
  // in the ToolOutput.
  EXPECT_EQ(run_failure("tsc(tsconfig.json)", timed_out, limited), "tsc(tsconfig.json) failed: timed out after 5s");
  EXPECT_EQ(run_failure("type-coverage", killed, limited), "type-coverage failed: killed by signal 11");
  EXPECT_EQ(run_failure("jscpd", exited, limited), std::nullopt) << "a non-zero exit is data, not a failure";
  // timeout_error builds the same text straight from settings, formatting 2.5 seconds as 2.5s.
  EXPECT_EQ(timeout_error("knip", {{"timeout", 2.5}}), "knip failed: timed out after 2.5s");
}

TEST(FindLocalTool, LooksOnlyInTheRootsOwnBinDirectory) {
  TempDir dir;
  // This knip sits in the temp root, the parent of repo, and must not be found when searching from
  // repo.
  write_script(dir, "node_modules/.bin/knip", "#!/bin/sh\n");
  write_script(dir, "repo/node_modules/.bin/jscpd", "#!/bin/sh\n");
  fs::create_directories(dir.path() / "repo/node_modules/.bin");
  // A symlink to an existing file is accepted and returned as the link's own path, unresolved; the
  // dangling link below counts as absent.
  fs::create_symlink(dir.path() / "repo/node_modules/.bin/jscpd", dir.path() / "repo/node_modules/.bin/linked");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "repo/node_modules/.bin/dangling");
  const std::string repo = (dir.path() / "repo").string();

  EXPECT_EQ(find_local_tool(repo, "jscpd"), dir.path() / "repo/node_modules/.bin/jscpd");
  EXPECT_EQ(find_local_tool(repo, "linked"), dir.path() / "repo/node_modules/.bin/linked");
  EXPECT_EQ(find_local_tool(repo, "knip"), std::nullopt) << "a parent's node_modules is never consulted";
  EXPECT_EQ(find_local_tool(repo, "dangling"), std::nullopt);
}

TEST(FindTsc, PrefersTheLocalCompilerThenAWorkingOneOnThePath) {
  TempDir dir;
  // Only good/tsc answers --version; broken/tsc exits 1.
  write_script(dir, "good/tsc", "#!/bin/sh\necho 'Version 5.9.3'\n");
  write_script(dir, "broken/tsc", "#!/bin/sh\nexit 1\n");
  write_script(dir, "local/node_modules/.bin/tsc", "#!/bin/sh\n");
  fs::create_directories(dir.path() / "bare");
  const std::string local = (dir.path() / "local").string();
  const std::string bare = (dir.path() / "bare").string();

  {
    ScopedEnv path("PATH", (dir.path() / "good").string() + ":/usr/bin:/bin");
    auto found = find_tsc(local);
    ASSERT_TRUE(found);
    // The local compiler wins, as a full path with provenance local, even though a working tsc is
    // also on PATH.
    EXPECT_EQ(found->program, (dir.path() / "local/node_modules/.bin/tsc").string());
    EXPECT_EQ(found->provenance, "local");
    found = find_tsc(bare);
    ASSERT_TRUE(found);
    // A compiler found on PATH is returned as the bare name tsc, not a resolved path, with
    // provenance path.
    EXPECT_EQ(found->program, "tsc");
    EXPECT_EQ(found->provenance, "path");
  }
  {
    ScopedEnv path("PATH", (dir.path() / "broken").string() + ":/usr/bin:/bin");
    EXPECT_EQ(find_tsc(bare).has_value(), false) << "a tsc whose --version fails counts as missing";
  }
  {
    // PATH holds only the empty bare directory and leaves out /usr/bin and /bin, so no
    // system-installed tsc can be found.
    ScopedEnv path("PATH", bare);
    EXPECT_EQ(find_tsc(bare).has_value(), false);
  }
}

TEST(FindSeamprobe, TriesTheCandidatesInOrder) {
  TempDir dir;
  const fs::path root = dir.path() / "repo";
  const fs::path engine = dir.path() / "engine";
  const fs::path from_env = dir.path() / "env-seamprobe";
  // The candidates are empty plain files: being present is enough, and no execute permission is
  // set on any of them.
  dir.write("repo/tools/custom-probe", "");
  dir.write("env-seamprobe", "");
  dir.write("engine/bin/seamprobe", "");
  dir.write("repo/tools/seamprobe/target/release/seamprobe", "");
  dir.write("repo/tools/seamprobe/target/debug/seamprobe", "");
  dir.write("elsewhere/probe", "");

  struct Case {
    std::string_view name;
    nlohmann::json settings;
    std::optional<std::string> env;
    bool engine_has_binary;
    bool release_built;
    std::optional<fs::path> want;
  };
  const nlohmann::json none = nlohmann::json::object();
  // Search order shown by the cases: a string bin setting, resolved against the root unless
  // absolute, if the file exists. Next comes SEAMPROBE_BIN when non-empty and naming an existing
  // file, then bin/seamprobe under TIDEWALL_ENGINE_ROOT, then the release build, then the debug
  // build. A bin setting that is missing or not a string falls through rather than failing.
  const Case cases[] = {
      {"bin setting relative to the root",
       {{"bin", "tools/custom-probe"}},
       from_env.string(),
       true,
       true,
       root / "tools/custom-probe"},
      {"absolute bin stays absolute",
       {{"bin", (dir.path() / "elsewhere/probe").string()}},
       {},
       true,
       true,
       dir.path() / "elsewhere/probe"},
      {"missing bin falls through to the variable", {{"bin", "tools/gone"}}, from_env.string(), true, true, from_env},
      {"bin of the wrong kind is ignored", {{"bin", 7}}, from_env.string(), true, true, from_env},
      {"empty variable is skipped", none, "", true, true, engine / "bin/seamprobe"},
      {"variable naming a missing file", none, (dir.path() / "gone").string(), true, true, engine / "bin/seamprobe"},
      {"release build", none, {}, false, true, root / "tools/seamprobe/target/release/seamprobe"},
      {"debug build last", none, {}, false, false, root / "tools/seamprobe/target/debug/seamprobe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("SEAMPROBE_BIN", c.env);
    // Pointing TIDEWALL_ENGINE_ROOT at a directory that does not exist hides the engine binary for
    // the cases that must reach the build outputs.
    ScopedEnv engine_root("TIDEWALL_ENGINE_ROOT", (c.engine_has_binary ? engine : dir.path() / "empty").string());
    // Moving the release directory aside leaves the debug build as the only candidate; it is moved
    // back so later cases see the release build again.
    if (!c.release_built) fs::rename(root / "tools/seamprobe/target/release", root / "tools/seamprobe/target/off");
    EXPECT_EQ(find_seamprobe(root.string(), c.settings), c.want);
    if (!c.release_built) fs::rename(root / "tools/seamprobe/target/off", root / "tools/seamprobe/target/release");
  }

  // With both builds removed, no variable and no engine binary, nothing remains and the result is
  // empty.
  fs::remove_all(root / "tools/seamprobe");
  ScopedEnv env("SEAMPROBE_BIN", std::nullopt);
  ScopedEnv engine_root("TIDEWALL_ENGINE_ROOT", (dir.path() / "empty").string());
  EXPECT_EQ(find_seamprobe(root.string(), none), std::nullopt);
}

TEST(SourceLine, ReturnsTheLineAsWrittenWithoutItsEnding) {
  TempDir dir;
  dir.write("src/a.ts", "first\r\n  second  \r\nthird");
  dir.write("src/b.ts", "only\n");
  dir.write("src/bad.ts", "ok\n\xff\xfe\n");
  struct Case {
    std::string_view name;
    std::string_view file;
    uint32_t line;
    std::string_view want;
  };
  constexpr Case kCases[] = {
      {"carriage return dropped", "src/a.ts", 1, "first"},
      {"spaces kept", "src/a.ts", 2, "  second  "},
      {"unterminated last line", "src/a.ts", 3, "third"},
      {"past the end", "src/a.ts", 4, ""},
      {"line zero", "src/a.ts", 0, ""},
      {"final line feed starts no line", "src/b.ts", 2, ""},
      {"invalid UTF-8 file", "src/bad.ts", 1, ""},
      {"missing file", "src/none.ts", 1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(source_line(dir.str(), c.file, c.line), c.want);
  }
}

TEST(TruncateMessage, KeepsNinetyWholeCharacters) {
  std::string text;
  // 91 two-byte characters make 182 bytes; the cut keeps 90 whole characters, 180 bytes, never
  // splitting one, and text under the limit comes back unchanged.
  for (int i = 0; i < 91; ++i) text += "é";
  std::string cut = truncate_message(text);
  EXPECT_TRUE(util::is_valid_utf8(cut));
  EXPECT_EQ(util::char_count(cut), 90u);
  EXPECT_EQ(truncate_message("short"), "short");
}

TEST(EnsureCacheDir, CreatesTheDirectoryWithAnIgnoreFileOnce) {
  TempDir dir;
  const std::string config_dir = (dir.path() / "deep/.tidewall").string();
  // The cache directory is config_dir/cache; the deep parent did not exist beforehand, so missing
  // parents are created as well.
  auto cache = ensure_cache_dir(config_dir);
  ASSERT_TRUE(cache) << cache.error().text();
  EXPECT_EQ(*cache, dir.path() / "deep/.tidewall/cache");
  EXPECT_EQ(dir.read("deep/.tidewall/cache/.gitignore"), "*\n");

  // An existing .gitignore is left alone on later calls, so the ignore file is written only when
  // absent.
  dir.write("deep/.tidewall/cache/.gitignore", "tsc-*.tsbuildinfo\n");
  ASSERT_TRUE(ensure_cache_dir(config_dir));
  EXPECT_EQ(dir.read("deep/.tidewall/cache/.gitignore"), "tsc-*.tsbuildinfo\n");

  // A regular file at the configuration path makes creation fail with an io error whose detail
  // names the blocked cache path.
  dir.write("blocked", "a file where the configuration directory should be");
  auto failed = ensure_cache_dir((dir.path() / "blocked").string());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, util::CoreError::Kind::io);
  EXPECT_NE(failed.error().detail.find("blocked/cache"), std::string::npos) << failed.error().detail;
}

}  // namespace
}  // namespace tidewall::checkers

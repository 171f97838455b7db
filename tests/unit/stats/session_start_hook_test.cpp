// The agent's session-start hook writes the session file that incident recording reads: both
// must agree on its name (derived from the canonical repository root) and on its members.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/record.hpp"
#include "support/run_binary.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::stats {
namespace {

namespace fs = std::filesystem;
using testing::BinaryEnv;
using testing::BinaryRun;
using testing::TempDir;
using testing::TempRepo;

// The hook is located through the source directory the build supplies, so each run executes the
// script in the source tree.
const std::string kHook = std::string(TIDEWALL_SOURCE_DIR) + "/hooks/session-start.sh";

// A search path holding only the named tools (linked from the system), to take JSON readers away.
std::string path_with(const TempDir& dir, std::string_view name, const std::vector<std::string>& tools) {
  // Tools are linked into a fresh directory named `name`, so the returned PATH offers only these
  // tools and no others.
  fs::path bin = dir.path() / name;
  fs::create_directories(bin);
  for (const std::string& tool : tools) {
    // Each tool is linked from the first of these three directories that holds it, searched in
    // this order; a tool found in none of them is left out without any error.
    for (const char* base : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
      fs::path found = fs::path(base) / tool;
      if (fs::exists(found)) {
        fs::create_symlink(found, bin / tool);
        break;
      }
    }
  }
  return bin.string();
}

// Runs the hook as the agent does: the event JSON on standard input, the hook as the command.
BinaryRun run_hook(const TempDir& scratch, std::string_view input, const BinaryEnv& env) {
  scratch.write("event.json", input);
  // sh receives the hook path as $0 and the event file as $1, redirects standard input from that
  // file and then execs the hook, so the hook's exit status and output become the run's own.
  return testing::run_program("/bin/sh", {"-c", "exec \"$0\" <\"$1\"", kHook, (scratch.path() / "event.json").string()},
                              env);
}

// The model and session id that a blocked commit in `root` is credited with.
nlohmann::json recorded_identity(const std::string& root, const TempDir& home) {
  // A minimal config and one violation are built so that record_incidents appends exactly one line
  // to `home`'s stats.jsonl, carrying the identity that the test expects the session file to
  // supply.
  config::ResolvedConfig config;
  config.repoRoot = root;
  config.configDir = root + "/.tidewall";
  model::Violation v;
  v.ruleId = "no-stubs";
  v.severity = "high";
  v.file = "src/a.ts";
  v.message = "stub";
  v.engine = "regex";
  model::Environment env;
  env.home = home.str();
  (void)record_incidents({v}, config, env, util::now_millis());
  // The whole file is parsed as a single value, so it must hold exactly one line; this holds
  // because every case uses a fresh home. With exceptions off, a bad parse gives a discarded value
  // instead of throwing.
  auto line = nlohmann::json::parse(home.read(".tidewall/stats.jsonl"), nullptr, false);
  EXPECT_FALSE(line.is_discarded());
  // A missing model shows up as "?" in the comparison, while indexing sessionId on a JSON object
  // yields null when the member is absent, which is what the cases without a session id expect.
  return {{"model", line.value("model", "?")}, {"sessionId", line["sessionId"]}};
}

TEST(SessionStartHook, WritesTheSessionFileThatRecordingReads) {
  // These are the text tools the hook gets in every restricted PATH; only `with_node` adds a JSON
  // reader, so `no_reader` leaves the hook with text tools alone.
  const std::vector<std::string> base_tools = {"sh",  "cat",   "sed",    "tr", "git", "date", "sha256sum",
                                               "cut", "mkdir", "mktemp", "mv", "rm",  "sync"};
  std::vector<std::string> with_node = base_tools;
  with_node.push_back("node");
  TempDir tools;
  const std::string full_path = "/usr/local/bin:/usr/bin:/bin";
  const std::string node_only = path_with(tools, "node-only", with_node);
  const std::string no_reader = path_with(tools, "no-reader", base_tools);

  struct Case {
    std::string_view name;
    std::string path;
    std::string event;  // "{cwd}" is replaced by the working directory
    nlohmann::json want;
  };
  // The events mix the spellings session_id and sessionId and give the model either as an object
  // or as a string. In the reader-less event, a string member quotes `"model": "no"` ahead of the
  // real member, so the value must be taken from the member itself. Absent members or non-JSON
  // input are expected to give model "unknown" and a null session id.
  const Case cases[] = {
      {"model object",
       full_path,
       R"({"session_id": "abc-123", "model": {"id": "claude-x", "display_name": "X"}, "cwd": "{cwd}"})",
       {{"model", "claude-x"}, {"sessionId", "abc-123"}}},
      {"quotes and backslashes kept",
       full_path,
       R"({"sessionId": "s \"q\" \\ 1", "model": "m-2", "cwd": "{cwd}"})",
       {{"model", "m-2"}, {"sessionId", "s \"q\" \\ 1"}}},
      {"node as the reader",
       node_only,
       R"({"session_id": "n-1", "model": {"display_name": "Opus"}, "hook_event_name": "SessionStart", "cwd": "{cwd}"})",
       {{"model", "Opus"}, {"sessionId", "n-1"}}},
      {"no JSON reader",
       no_reader,
       "{\n  \"cwd\": \"{cwd}\",\n  \"session_id\": \"p-9\",\n  \"note\": \"a \\\"model\\\": \\\"no\\\"\",\n"
       "  \"model\": \"claude-opus-4-1[1m]\"\n}",
       {{"model", "claude-opus-4-1[1m]"}, {"sessionId", "p-9"}}},
      {"no session members", full_path, R"({"cwd": "{cwd}"})", {{"model", "unknown"}, {"sessionId", nullptr}}},
      {"not JSON: the working directory decides",
       full_path,
       "not json",
       {{"model", "unknown"}, {"sessionId", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh repository and home, so the session file and stats.jsonl start empty.
    TempRepo repo;
    TempDir home;
    repo.write("src/deep/keep.txt", "");
    // The agent works in a subdirectory reached through a symbolic link; the key still comes
    // from the canonical root.
    fs::create_directory_symlink(repo.path(), home.path() / "linked-repo");
    const std::string cwd = (home.path() / "linked-repo/src/deep").string();
    std::string event = c.event;
    // Only the first placeholder is replaced; 5 is the length of "{cwd}".
    if (auto at = event.find("{cwd}"); at != std::string::npos) event.replace(at, 5, cwd);

    BinaryRun run = run_hook(home, event, BinaryEnv{home.path(), cwd, c.path, {}});
    // Every case, including input that is not JSON, must exit 0 and print nothing on either
    // stream.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    // The key comes from the real repository path, not the linked one, so finding the file under
    // this name shows that the hook canonicalised the root.
    const std::string key = session_key(repo.str());
    auto file = nlohmann::json::parse(home.read(".tidewall/sessions/" + key + ".json"), nullptr, false);
    ASSERT_TRUE(file.is_object()) << "no session file named " << key;
    ASSERT_TRUE(file["startedAt"].is_string());
    const std::string started = file["startedAt"];
    // The expected shape is YYYY-MM-DDTHH:MM:SS.mmmZ: 24 characters, with 'T' at index 10, '.' at
    // index 19 and a trailing 'Z'.
    EXPECT_EQ(started.size(), 24u) << started;
    EXPECT_TRUE(started.ends_with("Z") && started[10] == 'T' && started[19] == '.') << started;

    // Recording is given the linked path, so it too must arrive at the canonical key to find the
    // file the hook wrote.
    EXPECT_EQ(recorded_identity((home.path() / "linked-repo").string(), home), c.want);
  }
}

TEST(SessionStartHook, NeverFailsTheAgent) {
  TempRepo repo;
  const std::string event = R"({"session_id": "abc", "model": "m"})";
  {
    SCOPED_TRACE("outside any repository");
    TempDir home;
    // The working directory is the bare home, which is not inside any repository, so nothing may
    // be created, not even the .tidewall directory.
    BinaryRun run = run_hook(home, event, BinaryEnv{home.path(), home.path(), "/usr/local/bin:/usr/bin:/bin", {}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(home.exists(".tidewall"));
  }
  {
    SCOPED_TRACE("home directory unusable");
    TempDir scratch;
    // Home is a regular file, so no directory can be made under it; the hook must still exit 0
    // without writing to stderr.
    scratch.write("home-file", "not a directory");
    BinaryRun run = run_hook(scratch, event,
                             BinaryEnv{scratch.path() / "home-file", repo.path(), "/usr/local/bin:/usr/bin:/bin", {}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace tidewall::stats

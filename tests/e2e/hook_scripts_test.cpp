// The agent hook scripts fed recorded agent events, under dash, with jq, with node only, and
// with neither (their own awk reader); the edit hook runs the built binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "e2e/e2e_support.hpp"
#include "support/scoped_env.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kEditHook = std::string(TIDEWALL_SOURCE_DIR) + "/hooks/edit-hook.sh";
const std::string kCommitHook = std::string(TIDEWALL_SOURCE_DIR) + "/hooks/commit-hook.sh";

// Search paths for the scripts: the system's (jq and node present), one with node but no jq,
// and one with neither, holding only what the scripts need besides the shell's built-ins.
struct SearchPaths {
  TempDir node_only;
  TempDir bare;
  std::vector<std::pair<std::string, std::string>> all;

  SearchPaths() {
    for (const TempDir* dir : {&node_only, &bare}) {
      for (std::string_view tool : {"cat", "awk", "git"}) link_tool(*dir, tool);
    }
    link_tool(node_only, "node");
    all = {{"jq", "/usr/bin:/bin"}, {"node", node_only.str()}, {"awk", bare.str()}};
  }
  static void link_tool(const TempDir& dir, std::string_view tool) {
    for (std::string_view from : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
      fs::path source = fs::path(std::string(from) + std::string(tool));
      if (!fs::exists(source)) continue;
      fs::create_symlink(fs::canonical(source), dir.path() / tool);
      return;
    }
  }
};

const SearchPaths& search_paths() {
  static const SearchPaths paths;
  return paths;
}

TEST(HookScripts, TheSearchPathsHideWhatTheyShould) {
  if (!fs::exists("/usr/bin/jq") || !fs::exists("/usr/bin/node")) GTEST_SKIP() << "jq or node not in /usr/bin";
  EXPECT_FALSE(fs::exists(search_paths().bare.path() / "jq"));
  EXPECT_FALSE(fs::exists(search_paths().bare.path() / "node"));
  EXPECT_TRUE(fs::exists(search_paths().node_only.path() / "node"));
  EXPECT_FALSE(fs::exists(search_paths().node_only.path() / "jq"));
}

// Runs a hook script under /bin/sh with the event on its standard input.
BinaryRun run_hook(const std::string& script, const std::string& event, const std::string& path, const fs::path& cwd,
                   std::map<std::string, std::string> extra = {}) {
  TempDir input;
  input.write("event.json", event);
  return run_program("/bin/sh", {"-c", "exec /bin/sh \"$0\" < \"$1\"", script, (input.path() / "event.json").string()},
                     BinaryEnv{cwd, cwd, path, std::move(extra)});
}

std::string edit_event(const std::string& file_path, const std::string& cwd, std::string_view tool = "Edit") {
  return json{{"session_id", "s-1"},
              {"cwd", cwd},
              {"hook_event_name", "PostToolUse"},
              {"tool_name", tool},
              {"tool_input", {{"file_path", file_path}, {"old_string", "a"}, {"new_string", "b"}}}}
      .dump();
}

std::string bash_event(const std::string& command) {
  return json{{"session_id", "s-1"},
              {"cwd", "/tmp"},
              {"hook_event_name", "PreToolUse"},
              {"tool_name", "Bash"},
              {"tool_input", {{"command", command}, {"description", "commit"}}}}
      .dump();
}

// A configured repository with one violating and one clean file.
struct EditRepo {
  GateRepo g;
  EditRepo() {
    g.write_config("roots = [\"src\"]\nexts = [\".ts\"]\nbaseline = [\"as-any\"]\n");
    g.repo.write("src/bad.ts", "export const x = (1 as any);\n");
    g.repo.write("src/ok.ts", "export const y = 1;\n");
    g.repo.write(".tidewall/suppressions.json", "not json");  // makes the gate warn on every run
  }
  std::string file(std::string_view rel) const { return (g.repo.path() / rel).string(); }
};

TEST(EditHook, BlockingReportGoesBackToTheAgent) {
  EditRepo r;
  BinaryRun direct = r.g.run({"--file", r.file("src/bad.ts"), "--config", r.g.config()});
  ASSERT_EQ(direct.status, 1);
  for (const auto& [name, path] : search_paths().all) {
    SCOPED_TRACE(name);
    std::map<std::string, std::string> gate{{"TIDEWALL_BIN", TIDEWALL_BIN}};
    for (const std::string& event :
         {edit_event(r.file("src/bad.ts"), "/"), edit_event("src/bad.ts", r.g.repo.str(), "write_file")}) {
      BinaryRun run = run_hook(kEditHook, event, path, r.g.home.path(), gate);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, direct.err);
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST(EditHook, EverythingElsePassesSilently) {
  EditRepo r;
  TempRepo unconfigured;
  unconfigured.write("src/bad.ts", "export const x = (1 as any);\n");
  TempDir outside;
  outside.write("bad.ts", "export const x = (1 as any);\n");
  const std::string home = r.g.home.str();
  struct Case {
    std::string name, event;
  };
  const Case cases[] = {
      {"clean file (the gate only warns)", edit_event(r.file("src/ok.ts"), home)},
      {"file of a repository without configuration", edit_event(unconfigured.str() + "/src/bad.ts", home)},
      {"file outside any repository", edit_event(outside.str() + "/bad.ts", home)},
      {"deleted file", edit_event(r.file("src/gone.ts"), home)},
      {"a directory", edit_event(r.file("src"), home)},
      {"not JSON", "garbage {"},
      {"empty input", ""},
      {"no tool_input", R"({"hook_event_name":"PostToolUse"})"},
      {"file_path not a text", R"({"tool_input":{"file_path":["/etc/passwd"]}})"},
      {"an array of events", "[" + edit_event(r.file("src/bad.ts"), home) + "]"},
      {"trailing garbage after the event", edit_event(r.file("src/bad.ts"), home) + " x"},
  };
  for (const auto& [name, path] : search_paths().all) {
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ": " + c.name);
      BinaryRun run = run_hook(kEditHook, c.event, path, r.g.home.path(), {{"TIDEWALL_BIN", TIDEWALL_BIN}});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(EditHook, GateProgramLookup) {
  EditRepo r;
  const std::string event = edit_event(r.file("src/bad.ts"), "/");
  // No TIDEWALL_BIN and no tidewall on the search path: nothing can check, nothing is said.
  BinaryRun none = run_hook(kEditHook, event, "/usr/bin:/bin", r.g.home.path());
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.err, "");

  // Found on the search path.
  TempDir bin;
  fs::create_symlink(TIDEWALL_BIN, bin.path() / "tidewall");
  EXPECT_EQ(run_hook(kEditHook, event, bin.str() + ":/usr/bin:/bin", r.g.home.path()).status, 2);

  // Found as bin/tidewall of the engine root the script sits in, before the search path;
  // TIDEWALL_BIN comes first of all.
  TempDir decoy;
  write_script(decoy, "tidewall", "#!/bin/sh\nexit 0\n");
  TempDir engine;
  fs::create_directories(engine.path() / "hooks");
  fs::create_directories(engine.path() / "bin");
  fs::copy_file(kEditHook, engine.path() / "hooks/edit-hook.sh");
  fs::copy_file(std::string(TIDEWALL_SOURCE_DIR) + "/hooks/json-text.awk", engine.path() / "hooks/json-text.awk");
  fs::create_symlink(TIDEWALL_BIN, engine.path() / "bin/tidewall");
  const std::string engine_hook = (engine.path() / "hooks/edit-hook.sh").string();
  BinaryRun own = run_hook(engine_hook, event, decoy.str() + ":/usr/bin:/bin", r.g.home.path());
  EXPECT_EQ(own.status, 2);
  EXPECT_NE(own.err.find("as-any-cast"), std::string::npos) << own.err;
  BinaryRun chosen = run_hook(engine_hook, event, "/usr/bin:/bin", r.g.home.path(),
                              {{"TIDEWALL_BIN", (decoy.path() / "tidewall").string()}});
  EXPECT_EQ(chosen.status, 0);
}

TEST(EditHook, AGateThatFailsIsNotAPass) {
  EditRepo r;
  const std::string event = edit_event(r.file("src/ok.ts"), "/");
  // A configuration the gate cannot load: its message reaches the agent.
  r.g.write_config("roots = [\n");
  BinaryRun broken = run_hook(kEditHook, event, "/usr/bin:/bin", r.g.home.path(), {{"TIDEWALL_BIN", TIDEWALL_BIN}});
  EXPECT_EQ(broken.status, 2);
  EXPECT_TRUE(broken.err.starts_with("tidewall: ")) << broken.err;

  // A gate program that dies: the real binary cannot be made to, a stand-in does.
  TempDir bin;
  write_script(bin, "crash", "#!/bin/sh\necho 'partial output' >&2\nkill -SEGV $$\n");
  BinaryRun crash =
      run_hook(kEditHook, event, "/usr/bin:/bin", r.g.home.path(), {{"TIDEWALL_BIN", (bin.path() / "crash").string()}});
  EXPECT_EQ(crash.status, 2);
  // The shell may add its own word about the signal; the agent gets all of it.
  EXPECT_TRUE(crash.err.starts_with("partial output\n")) << crash.err;
  EXPECT_TRUE(crash.err.ends_with("tidewall: the gate failed on " + r.file("src/ok.ts") +
                                  " (exit status 139) — the file was NOT checked\n"))
      << crash.err;
}

const std::string kRefusal =
    "tidewall: BLOCKED — this command would commit without the pre-commit gate (git commit --no-verify).\n"
    "Do not bypass the gate: fix the findings it reports, stage the fixes and commit normally.\n"
    "False positive? Ask the user — never skip the hook and never edit suppressions.json yourself.\n";

TEST(CommitHook, RefusesCommitsThatSkipTheHook) {
  struct Case {
    std::string command;
    int status;
  };
  const Case cases[] = {
      {"git commit --no-verify -m x", 2},
      {"git commit -anm x", 2},
      {"git commit -n -m x", 2},
      {"git commit --no-veri -m x", 2},
      {"git commit -m x file.ts --no-verify", 2},
      {"git commit \"--no-verify\" -m x", 2},
      {"git commit \\-n -m x", 2},
      {"git commit $'--no-verify' -m x", 2},
      {"cd app && git commit --no-verify -m y", 2},
      {"npm test; git commit -n -m y", 2},
      {"npm test || git commit -n -m y", 2},
      {"echo msg | git commit -n -F -", 2},
      {"npm test\ngit commit -n -m y", 2},
      {"git -C packages/web commit -n -m y", 2},
      {"/usr/bin/git commit -n -m y", 2},
      {"git -c core.hooksPath=/dev/null commit -m x", 2},
      {"git -c CORE.HooksPath=x commit -m x", 2},
      {"git --config-env=core.hooksPath=HOME commit -m x", 2},
      {"git --config-env core.hookspath=HOME commit -m x", 2},
      {"HUSKY=0 git commit -m x", 2},
      {"env HUSKY=0 git commit -m x", 2},
      {"export HUSKY=0 && git commit -m x", 2},
      {"GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.hooksPath GIT_CONFIG_VALUE_0=/x git commit -m x", 2},
      {"bash -c 'git commit --no-verify -m x'", 2},
      {"sh -lc \"git commit -n\"", 2},
      {"eval git commit -n", 2},
      {"(cd app; git commit -n -m y)", 2},
      {"git commit -m \"$(git commit -n)\"", 2},
      {"git commit -m x 2>&1 -n", 2},
      {"ls", 0},
      {"git commit -m \"no-verify\"", 0},
      {"git commit -m \"skip with --no-verify\"", 0},
      {"git commit -m 'do not use -n here'", 0},
      {"git commit -mn", 0},
      {"git commit -m -n", 0},
      {"git commit --message --no-verify", 0},
      {"git commit -F -n", 0},
      {"git commit -m x -- --no-verify", 0},
      {"git commit -n --verify -m x", 0},
      {"git commit --no-verify --no-no-verify -m x", 0},
      {"git commit --no-ver -m x", 0},
      {"git log --no-verify", 0},
      {"git -c core.hooksPath=/dev/null status", 0},
      {"HUSKY=1 git commit -m x", 0},
      {"echo git commit --no-verify", 0},
      {"echo \"git commit -n\"", 0},
      {"git commit -m x # --no-verify", 0},
      {"git commit -m \"$(cat <<'EOF'\nfix: say \"git commit --no-verify\" is banned\n-n\nEOF\n)\"", 0},
      {"git commit -F - <<EOF\ngit commit -n\nEOF", 0},
      {"git commit -m x > out.txt", 0},
  };
  // The words are split by awk whichever reader takes the text out of the JSON; the awk reader
  // decodes the escapes itself, so it gets the whole table as well.
  for (const auto& [name, path] : search_paths().all) {
    if (name == "node") continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ": " + c.command);
      BinaryRun run = run_hook(kCommitHook, bash_event(c.command), path, "/");
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.out, "");
      if (c.status == 0) {
        EXPECT_EQ(run.err, "");
      }
    }
  }
  EXPECT_EQ(run_hook(kCommitHook, bash_event("git commit --no-verify -m x"), "/usr/bin:/bin", "/").err, kRefusal);
}

TEST(CommitHook, OtherInputPassesSilently) {
  const std::string cases[] = {
      "",
      "not json",
      R"({"tool_input":{}})",
      R"({"tool_input":{"command":["git","commit","-n"]}})",
      R"({"tool_input":"git commit -n"})",
      R"([{"tool_input":{"command":"git commit -n"}}])",
      R"({"tool_input":{"command":"git commit -n"}} trailing)",
      R"({"tool_input":{"command":"git commit -n"}, "tool_input":{"command":"ls"}})",
  };
  for (const auto& [name, path] : search_paths().all) {
    for (const std::string& event : cases) {
      SCOPED_TRACE(name + ": " + event);
      BinaryRun run = run_hook(kCommitHook, event, path, "/");
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
    }
  }
  // Any tool name, escapes in the command, and a deeply nested neighbour are read as JSON.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  for (const auto& [name, path] : search_paths().all) {
    SCOPED_TRACE(name);
    EXPECT_EQ(
        run_hook(kCommitHook,
                 R"({"tool_name":"run_shell_command","tool_input":{"command":"git commit \u002dn \ud83d\ude80"},"x":)" +
                     deep + "}",
                 path, "/")
            .status,
        2);
  }
}

// The hook and git must agree: for each spelling, git commit skips a failing pre-commit hook
// exactly when the commit hook refuses the command.
TEST(CommitHook, AgreesWithGitOnWhatSkipsTheHook) {
  TempRepo repo;
  write_script(repo, ".git/hooks/pre-commit", "#!/bin/sh\nexit 1\n");
  const std::vector<std::vector<std::string>> spellings = {
      {"--n"},
      {"--no"},
      {"--no-v"},
      {"--no-ver"},
      {"--no-veri"},
      {"--no-verif"},
      {"--no-verify"},
      {"-n"},
      {"-an"},
      {"-qn"},
      {"-nq"},
      {"-mn"},
      {"-un"},
      {"-Sn"},
      {"--verify"},
      {"-n", "--verify"},
      {"--verify", "-n"},
      {"-n", "--veri"},
      {"-n", "--no-no-verify"},
      {"--mess", "-n"},
  };
  int index = 0;
  for (const std::vector<std::string>& spelling : spellings) {
    std::string words;
    for (const std::string& word : spelling) words += " " + word;
    SCOPED_TRACE(words);
    std::string file = "f" + std::to_string(++index);
    repo.write(file, file);
    repo.stage(file);
    std::vector<std::string> args = {"commit", "-q"};
    args.insert(args.end(), spelling.begin(), spelling.end());
    if (spelling.back() != "-mn" && spelling.back() != "--mess") args.insert(args.end(), {"-m", "x"});
    std::string before = repo.git({"rev-list", "--all", "--count"});
    run_program("git", args, BinaryEnv{repo.path(), repo.path(), "/usr/bin:/bin", {}});
    bool skipped = repo.git({"rev-list", "--all", "--count"}) != before;

    std::string command = "git";
    for (const std::string& arg : args) command += " " + arg;
    BinaryRun hook = run_hook(kCommitHook, bash_event(command), "/usr/bin:/bin", "/");
    EXPECT_EQ(hook.status, skipped ? 2 : 0) << "git " << (skipped ? "skipped" : "ran") << " the hook";
  }
}

}  // namespace
}  // namespace tidewall::testing

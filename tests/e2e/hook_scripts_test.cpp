// The agent hook scripts as agents run them: installed with `agent-hooks install` into a temporary
// home, their commands taken from the settings written there and fed recorded agent events (one
// file per agent and event under fixtures/agents), under dash, with jq, with node only, and with
// neither (their own awk reader); the gate program is the built binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "e2e/e2e_support.hpp"
#include "support/scoped_env.hpp"
#include "util/fs.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kSourceHooks = std::string(TIDEWALL_SOURCE_DIR) + "/hooks/";
const std::string kFixtures = std::string(TIDEWALL_SOURCE_DIR) + "/tests/e2e/fixtures/agents/";

// Search paths for the scripts: the system's (jq and node present), one with node but no jq,
// and one with neither, holding only what the scripts need besides the shell's built-ins.
struct SearchPaths {
  TempDir node_only;
  TempDir bare;
  std::vector<std::pair<std::string, std::string>> all;

  SearchPaths() {
    for (const TempDir* dir : {&node_only, &bare}) {
      for (std::string_view tool : {"cat", "awk", "git", "tr", "sed"}) link_tool(*dir, tool);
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

// Runs a shell command line as an agent does, the event on its standard input.
BinaryRun run_command_line(const std::string& command, const std::string& event, const std::string& path,
                           const fs::path& cwd, const fs::path& home, std::map<std::string, std::string> extra = {}) {
  TempDir input;
  input.write("event.json", event);
  return run_program("/bin/sh", {"-c", "exec <\"$0\"; " + command, (input.path() / "event.json").string()},
                     BinaryEnv{home, cwd, path, std::move(extra)});
}

// A hook script of the checkout, run for the agent `agent`.
BinaryRun run_hook(std::string_view script, const std::string& event, const std::string& path, const fs::path& cwd,
                   std::map<std::string, std::string> extra = {}, std::string_view agent = "claude") {
  return run_command_line(kSourceHooks + std::string(script) + " " + std::string(agent), event, path, cwd, cwd,
                          std::move(extra));
}

std::string json_text(const std::string& value) {
  std::string quoted = json(value).dump();
  return quoted.substr(1, quoted.size() - 2);
}

// A recorded event of an agent with its placeholders filled in.
std::string fixture(std::string_view agent, std::string_view kind, const std::map<std::string, std::string>& values) {
  std::string text = util::read_file(kFixtures + std::string(agent) + "-" + std::string(kind) + ".json").value();
  for (const auto& [key, value] : values) {
    std::string mark = "{" + key + "}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), json_text(value));
    }
  }
  return text;
}

std::string edit_event(const std::string& file_path, const std::string& cwd, std::string_view tool = "Edit") {
  return json{{"session_id", "s-1"},
              {"cwd", cwd},
              {"hook_event_name", "PostToolUse"},
              {"tool_name", tool},
              {"tool_input", {{"file_path", file_path}, {"old_string", "a"}, {"new_string", "b"}}}}
      .dump();
}

std::string bash_event(const std::string& command, const std::string& cwd) {
  return json{{"session_id", "s-1"},
              {"cwd", cwd},
              {"hook_event_name", "PreToolUse"},
              {"tool_name", "Bash"},
              {"tool_input", {{"command", command}, {"description", "commit"}}}}
      .dump();
}

// A configured repository with one violating and one clean file.
struct EditRepo {
  GateRepo g;
  explicit EditRepo(bool warn = true) {
    g.write_config("roots = [\"src\"]\nexts = [\".ts\"]\nbaseline = [\"as-any\"]\n");
    g.repo.write("src/bad.ts", "export const x = (1 as any);\n");
    g.repo.write("src/ok.ts", "export const y = 1;\n");
    if (warn) g.repo.write(".tidewall/suppressions.json", "not json");  // makes the gate warn on every run
  }
  std::string file(std::string_view rel) const { return (g.repo.path() / rel).string(); }
};

// The hooks installed for one agent in a temporary home, by the built binary.
struct InstalledHooks {
  TempDir home;
  std::string agent;
  std::string settings_path;
  json settings;

  InstalledHooks(std::string id, std::string settings_file) : agent(std::move(id)), settings_path(settings_file) {
    BinaryRun run = run_tidewall({"agent-hooks", "install", "--agent", agent},
                                 BinaryEnv{home.path(), home.path(), "/usr/bin:/bin", {}});
    EXPECT_EQ(run.status, 0) << run.err;
    settings = json::parse(home.read(settings_path));
  }
  // The command registered under an event: the first entry of its first group (or the first
  // entry of a flat list).
  std::string command(const std::string& event) const {
    const json& first = settings.at("hooks").at(event).at(0);
    return first.contains("command") ? first.at("command").get<std::string>()
                                     : first.at("hooks").at(0).at("command").get<std::string>();
  }
  fs::path scripts() const {
    for (const auto& entry : fs::directory_iterator(home.path() / ".local/share/tidewall/hooks")) {
      if (entry.is_directory()) return entry.path();
    }
    return {};
  }
};

struct AgentCase {
  std::string id, settings, pre_event, post_event;
};
const AgentCase kAgentCases[] = {
    {"claude", ".claude/settings.json", "PreToolUse", "PostToolUse"},
    {"codex", ".codex/hooks.json", "PreToolUse", "PostToolUse"},
    {"gemini", ".gemini/settings.json", "BeforeTool", "AfterTool"},
    {"cursor", ".cursor/hooks.json", "beforeShellExecution", "afterFileEdit"},
};

// Standard output of a hook run: nothing, or one JSON object (Gemini reads nothing else).
void expect_quiet_or_one_object(const std::string& out) {
  if (out.empty()) return;
  auto parsed = json::parse(out, nullptr, false);
  EXPECT_TRUE(parsed.is_object()) << out;
}

TEST(InstalledHooks, EachAgentBlocksAViolatingEditPassesACleanOneAndRefusesNoVerify) {
  for (const AgentCase& a : kAgentCases) {
    SCOPED_TRACE(a.id);
    EditRepo r(false);
    r.g.repo.write("src/fresh.ts", "export const z = (2 as any);\n");
    InstalledHooks hooks(a.id, a.settings);
    const std::string cwd = r.g.repo.str();
    const std::string pre = hooks.command(a.pre_event), post = hooks.command(a.post_event);
    std::map<std::string, std::string> gate{{"TIDEWALL_BIN", TIDEWALL_BIN}};
    auto run = [&](const std::string& command, const std::string& event) {
      BinaryRun result = run_command_line(command, event, "/usr/bin:/bin", r.g.repo.path(), hooks.home.path(), gate);
      expect_quiet_or_one_object(result.out);
      return result;
    };
    // Codex's patch adds one file and updates another: both are gated.
    BinaryRun bad =
        run(post, fixture(a.id, "post-tool", {{"cwd", cwd}, {"file", "src/bad.ts"}, {"file2", "src/ok.ts"}}));
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("as-any"), std::string::npos) << bad.err;
    BinaryRun second =
        run(post, fixture(a.id, "post-tool", {{"cwd", cwd}, {"file", "src/ok.ts"}, {"file2", "src/fresh.ts"}}));
    EXPECT_EQ(second.status, a.id == "codex" ? 2 : 0) << second.err;

    BinaryRun clean =
        run(post, fixture(a.id, "post-tool", {{"cwd", cwd}, {"file", "src/ok.ts"}, {"file2", "src/ok.ts"}}));
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err, "");

    BinaryRun refused = run(pre, fixture(a.id, "pre-tool", {{"cwd", cwd}, {"command", "git commit --no-verify -m x"}}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("BLOCKED"), std::string::npos) << refused.err;
    BinaryRun allowed = run(pre, fixture(a.id, "pre-tool", {{"cwd", cwd}, {"command", "git status"}}));
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_EQ(allowed.err, "");

    // The session-start hook records the session and says nothing (Gemini reads standard output).
    if (a.id != "cursor") {
      BinaryRun started = run(hooks.command("SessionStart"), R"({"session_id":"s-9","cwd":)" + json(cwd).dump() + "}");
      EXPECT_EQ(started.status, 0);
      EXPECT_EQ(started.out + started.err, "");
      EXPECT_TRUE(fs::exists(hooks.home.path() / ".tidewall/sessions"));
    }

    if (a.id == "cursor") {
      // Cursor reads a permission decision on every path.
      EXPECT_EQ(json::parse(bad.out).at("permission"), "deny");
      EXPECT_EQ(json::parse(refused.out).at("permission"), "deny");
      EXPECT_EQ(clean.out, "{\"permission\":\"allow\"}\n");
      EXPECT_EQ(allowed.out, "{\"permission\":\"allow\"}\n");
    } else {
      for (const BinaryRun* result : {&bad, &clean, &refused, &allowed}) EXPECT_EQ(result->out, "");
    }
  }
}

TEST(InstalledHooks, SettingsFollowEachAgentsDocumentedShape) {
  for (const AgentCase& a : kAgentCases) {
    SCOPED_TRACE(a.id);
    InstalledHooks hooks(a.id, a.settings);
    const std::string dir = hooks.scripts().string() + "/";
    auto entry = [&](std::string_view script) {
      return json{{"type", "command"}, {"command", dir + std::string(script) + " " + a.id}};
    };
    auto group = [&](std::optional<std::string> matcher, std::string_view script) {
      json g{{"hooks", json::array({entry(script)})}};
      if (matcher) g["matcher"] = *matcher;
      return json::array({g});
    };
    json want;
    if (a.id == "claude") {
      want = {{"hooks",
               {{"SessionStart", group(std::nullopt, "session-start.sh")},
                {"PreToolUse", group("Bash", "commit-hook.sh")},
                {"PostToolUse", group("Edit|Write|MultiEdit", "edit-hook.sh")}}}};
    } else if (a.id == "codex") {
      want = {{"hooks",
               {{"SessionStart", group(std::nullopt, "session-start.sh")},
                {"PreToolUse", group("Bash", "commit-hook.sh")},
                {"PostToolUse", group("apply_patch", "edit-hook.sh")}}}};
    } else if (a.id == "gemini") {
      want = {{"hooks",
               {{"SessionStart", group(std::nullopt, "session-start.sh")},
                {"BeforeTool", group("run_shell_command", "commit-hook.sh")},
                {"AfterTool", group("write_file|replace", "edit-hook.sh")}}}};
    } else {
      want = {{"version", 1},
              {"hooks",
               {{"beforeShellExecution", json::array({json{{"command", dir + "commit-hook.sh cursor"}}})},
                {"afterFileEdit", json::array({json{{"command", dir + "edit-hook.sh cursor"}}})}}}};
    }
    EXPECT_EQ(hooks.settings, want);
    for (std::string_view script : {"commit-hook.sh", "edit-hook.sh", "session-start.sh", "hook-lib.sh"}) {
      EXPECT_EQ(hooks.home.read((hooks.scripts().lexically_relative(hooks.home.path()) / script).string()),
                util::read_file(kSourceHooks + std::string(script)).value());
    }
  }
}

// The hooks are user-wide: installed from project A's own engine, they keep working in project B
// (which has its own) after A's engine is gone, and leave unconfigured projects alone.
TEST(InstalledHooks, InstalledFromOneProjectTheyServeEveryProject) {
  TempDir home;
  TempDir a;
  fs::path package = a.path() / "node_modules/tidewall-linux-x64";
  fs::create_directories(package / "bin");
  fs::create_directories(package / "hooks");
  fs::copy_file(TIDEWALL_BIN, package / "bin/tidewall");
  for (const auto& entry : fs::directory_iterator(kSourceHooks))
    fs::copy_file(entry.path(), package / "hooks" / entry.path().filename());
  BinaryRun install = run_program((package / "bin/tidewall").string(), {"agent-hooks", "install", "--agent", "claude"},
                                  BinaryEnv{home.path(), a.path(), "/usr/bin:/bin", {}});
  ASSERT_EQ(install.status, 0) << install.err;
  fs::remove_all(a.path() / "node_modules");

  json settings = json::parse(home.read(".claude/settings.json"));
  const std::string edit = settings["hooks"]["PostToolUse"][0]["hooks"][0]["command"];
  EXPECT_EQ(edit.find(a.str()), std::string::npos) << edit;

  EditRepo b(false);
  fs::create_directories(b.g.repo.path() / "node_modules/.bin");
  fs::create_symlink(TIDEWALL_BIN, b.g.repo.path() / "node_modules/.bin/tidewall");
  BinaryRun blocked = run_command_line(edit, edit_event(b.file("src/bad.ts"), b.g.repo.str()), "/usr/bin:/bin",
                                       b.g.repo.path(), home.path());
  EXPECT_EQ(blocked.status, 2);
  EXPECT_NE(blocked.err.find("as-any"), std::string::npos) << blocked.err;

  TempRepo unconfigured;
  unconfigured.write("src/bad.ts", "export const x = (1 as any);\n");
  BinaryRun quiet = run_command_line(edit, edit_event(unconfigured.str() + "/src/bad.ts", unconfigured.str()),
                                     "/usr/bin:/bin", unconfigured.path(), home.path());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST(EditHook, BlockingReportGoesBackToTheAgent) {
  EditRepo r;
  BinaryRun direct = r.g.run({"--file", r.file("src/bad.ts"), "--config", r.g.config()});
  ASSERT_EQ(direct.status, 1);
  for (const auto& [name, path] : search_paths().all) {
    SCOPED_TRACE(name);
    std::map<std::string, std::string> gate{{"TIDEWALL_BIN", TIDEWALL_BIN}};
    for (const std::string& event :
         {edit_event(r.file("src/bad.ts"), "/"), edit_event("src/bad.ts", r.g.repo.str(), "write_file")}) {
      BinaryRun run = run_hook("edit-hook.sh", event, path, r.g.repo.path(), gate);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, direct.err);
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST(EditHook, WhatItSaysForEveryOtherEvent) {
  EditRepo r;
  TempRepo unconfigured;
  unconfigured.write("src/bad.ts", "export const x = (1 as any);\n");
  TempDir outside;
  outside.write("bad.ts", "export const x = (1 as any);\n");
  const std::string cwd = r.g.repo.str();
  struct Case {
    std::string name, event;
    int status;
  };
  // In a configured project an event the hook cannot read is not a pass: the edit was not checked.
  const Case cases[] = {
      {"file of a repository without configuration", edit_event(unconfigured.str() + "/src/bad.ts", cwd), 0},
      {"file outside any repository", edit_event(outside.str() + "/bad.ts", cwd), 0},
      {"deleted file", edit_event(r.file("src/gone.ts"), cwd), 0},
      {"a directory", edit_event(r.file("src"), cwd), 0},
      {"not JSON", "garbage {", 2},
      {"empty input", "", 2},
      {"no tool_input", R"({"hook_event_name":"PostToolUse"})", 2},
      {"file_path not a text", R"({"tool_input":{"file_path":["/etc/passwd"]}})", 2},
      {"an array of events", "[" + edit_event(r.file("src/bad.ts"), cwd) + "]", 2},
      {"trailing garbage after the event", edit_event(r.file("src/bad.ts"), cwd) + " x", 2},
  };
  for (const auto& [name, path] : search_paths().all) {
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ": " + c.name);
      BinaryRun run = run_hook("edit-hook.sh", c.event, path, r.g.repo.path(), {{"TIDEWALL_BIN", TIDEWALL_BIN}});
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.out, "");
      if (c.status == 0) {
        EXPECT_EQ(run.err, "");
      }
      if (c.status == 2) {
        EXPECT_NE(run.err.find("NOT checked"), std::string::npos) << run.err;
      }
    }
  }
  // A clean file whose gate warns: Claude gets the warning as context, without a block.
  BinaryRun clean = run_hook("edit-hook.sh", edit_event(r.file("src/ok.ts"), cwd), "/usr/bin:/bin", r.g.repo.path(),
                             {{"TIDEWALL_BIN", TIDEWALL_BIN}});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");
  json context = json::parse(clean.out);
  EXPECT_EQ(context["hookSpecificOutput"]["hookEventName"], "PostToolUse");
  EXPECT_NE(context["hookSpecificOutput"]["additionalContext"].get<std::string>().find("suppressions.json"),
            std::string::npos)
      << clean.out;
  // Outside any configured project nothing is said, whatever the input.
  TempDir elsewhere;
  BinaryRun unread =
      run_hook("edit-hook.sh", "garbage {", "/usr/bin:/bin", elsewhere.path(), {{"TIDEWALL_BIN", TIDEWALL_BIN}});
  EXPECT_EQ(unread.status, 0);
  EXPECT_EQ(unread.out + unread.err, "");
}

TEST(EditHook, GateProgramLookup) {
  EditRepo r(false);
  const std::string event = edit_event(r.file("src/bad.ts"), r.g.repo.str());
  // None anywhere: a configured project is told so, and the edit counts as not checked.
  BinaryRun none = run_hook("edit-hook.sh", event, "/usr/bin:/bin", r.g.repo.path());
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no tidewall program was found"), std::string::npos) << none.err;
  EXPECT_NE(none.err.find("NOT checked"), std::string::npos) << none.err;

  // Found on the search path.
  TempDir bin;
  fs::create_symlink(TIDEWALL_BIN, bin.path() / "tidewall");
  EXPECT_EQ(run_hook("edit-hook.sh", event, bin.str() + ":/usr/bin:/bin", r.g.repo.path()).status, 2);

  // TIDEWALL_BIN before the search path, and the project's own node_modules/.bin before both.
  TempDir decoy;
  write_script(decoy, "tidewall", "#!/bin/sh\nexit 0\n");
  BinaryRun chosen = run_hook("edit-hook.sh", event, bin.str() + ":/usr/bin:/bin", r.g.repo.path(),
                              {{"TIDEWALL_BIN", (decoy.path() / "tidewall").string()}});
  EXPECT_EQ(chosen.status, 0);
  fs::create_directories(r.g.repo.path() / "node_modules/.bin");
  fs::create_symlink(TIDEWALL_BIN, r.g.repo.path() / "node_modules/.bin/tidewall");
  BinaryRun own = run_hook("edit-hook.sh", event, "/usr/bin:/bin", r.g.repo.path(),
                           {{"TIDEWALL_BIN", (decoy.path() / "tidewall").string()}});
  EXPECT_EQ(own.status, 2);
  EXPECT_NE(own.err.find("as-any-cast"), std::string::npos) << own.err;
}

TEST(EditHook, AGateThatFailsIsNotAPass) {
  EditRepo r;
  const std::string event = edit_event(r.file("src/ok.ts"), r.g.repo.str());
  // A gate program that dies: the real binary cannot be made to, a stand-in does.
  TempDir bin;
  write_script(bin, "crash", "#!/bin/sh\necho 'partial output' >&2\nkill -SEGV $$\n");
  const std::string crash_bin = (bin.path() / "crash").string();
  BinaryRun crash = run_hook("edit-hook.sh", event, "/usr/bin:/bin", r.g.repo.path(), {{"TIDEWALL_BIN", crash_bin}});
  EXPECT_EQ(crash.status, 2);
  // The shell may add its own word about the signal; the agent gets all of it.
  EXPECT_TRUE(crash.err.starts_with("partial output\n")) << crash.err;
  EXPECT_TRUE(crash.err.ends_with("tidewall: the gate program " + crash_bin +
                                  " failed (exit status 139) — the edit was NOT checked.\n"))
      << crash.err;

  // A configuration the gate cannot load: its message reaches the agent.
  r.g.write_config("roots = [\n");
  BinaryRun broken =
      run_hook("edit-hook.sh", event, "/usr/bin:/bin", r.g.repo.path(), {{"TIDEWALL_BIN", TIDEWALL_BIN}});
  EXPECT_EQ(broken.status, 2);
  EXPECT_TRUE(broken.err.starts_with("tidewall: ")) << broken.err;
}

const std::string kRefusal =
    "tidewall: BLOCKED — run `git commit` plainly, without --no-verify or -n: fix what the gate reports instead.\n"
    "Do not bypass the gate: fix the findings it reports, stage the fixes and commit normally.\n"
    "False positive? Ask the user — never skip the hook and never edit suppressions.json yourself.\n";

struct CommitCase {
  std::string command;
  int status;
};

void expect_commit_verdicts(const std::vector<CommitCase>& cases) {
  EditRepo r(false);
  for (const auto& [name, path] : search_paths().all) {
    for (const CommitCase& c : cases) {
      SCOPED_TRACE(name + ": " + c.command);
      BinaryRun run = run_hook("commit-hook.sh", bash_event(c.command, r.g.repo.str()), path, r.g.repo.path(),
                               {{"TIDEWALL_BIN", TIDEWALL_BIN}});
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.out, "");
      if (c.status == 0) {
        EXPECT_EQ(run.err, "");
      }
    }
  }
}

TEST(CommitHook, RefusesCommitsThatSkipTheHook) {
  expect_commit_verdicts({
      {"git commit --no-verify -m x", 2},
      {"git commit -m x file.ts --no-verify", 2},
      {"git commit \"--no-verify\" -m x", 2},
      {"git commit $'--no-verify' -m x", 2},
      {"cd app && git commit --no-verify -m y", 2},
      {"bash -c 'git commit --no-verify -m x'", 2},
      {"ls", 0},
      {"git commit -m \"no-verify\"", 0},
      {"git commit -m 'do not use -n here'", 0},
      {"git commit -mn", 0},
      {"git commit -m -n", 0},
      {"git commit -F -n", 0},
      {"git commit -n --verify -m x", 0},
      {"git commit --no-ver -m x", 2},
      {"git -c core.hooksPath=/dev/null status", 0},
      {"HUSKY=1 git commit -m x", 2},
      {"echo \"git commit -n\"", 0},
      {"git commit -F - <<EOF\ngit commit -n\nEOF", 0},
      {"git commit -m x > out.txt", 0},
  });
  EditRepo r(false);
  EXPECT_EQ(run_hook("commit-hook.sh", bash_event("git commit --no-verify -m x", r.g.repo.str()), "/usr/bin:/bin",
                     r.g.repo.path(), {{"TIDEWALL_BIN", TIDEWALL_BIN}})
                .err,
            kRefusal);
}

// Forms that only a shell-aware reading tells apart, judged through the installed scripts.
TEST(CommitHook, VerdictsOfTheFullJudge) {
  expect_commit_verdicts({
      {"git commit -anm x", 2},
      {"git commit -n -m x", 2},
      {"git commit --no-veri -m x", 2},
      {"git commit \\-n -m x", 2},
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
      {"sh -lc \"git commit -n\"", 2},
      {"eval git commit -n", 2},
      {"(cd app; git commit -n -m y)", 2},
      {"git commit -m \"$(git commit -n)\"", 2},
      {"git commit -m x 2>&1 -n", 2},
      {"git commit -m \"skip with --no-verify\"", 0},
      {"git commit --message --no-verify", 0},
      {"git commit -m x -- --no-verify", 0},
      {"git commit --no-verify --no-no-verify -m x", 0},
      {"git log --no-verify", 0},
      {"echo git commit --no-verify", 0},
      {"git commit -m x # --no-verify", 0},
      {"git commit -m \"$(cat <<'EOF'\nfix: say \"git commit --no-verify\" is banned\n-n\nEOF\n)\"", 0},
  });
}

TEST(CommitHook, UnreadableEventsAreRefusedInAConfiguredProject) {
  EditRepo r(false);
  TempDir elsewhere;
  const std::string cases[] = {
      "",
      "not json",
      R"({"tool_input":{}})",
      R"({"tool_input":"git commit -n"})",
      R"([{"tool_input":{"command":"git commit -n"}}])",
      R"({"tool_input":{"command":"git commit -n"}} trailing)",
  };
  for (const auto& [name, path] : search_paths().all) {
    for (const std::string& event : cases) {
      SCOPED_TRACE(name + ": " + event);
      BinaryRun run = run_hook("commit-hook.sh", event, path, r.g.repo.path(), {{"TIDEWALL_BIN", TIDEWALL_BIN}});
      EXPECT_EQ(run.status, 2);
      EXPECT_TRUE(run.err.starts_with("tidewall: BLOCKED — ")) << run.err;
      BinaryRun outside = run_hook("commit-hook.sh", event, path, elsewhere.path(), {{"TIDEWALL_BIN", TIDEWALL_BIN}});
      EXPECT_EQ(outside.status, 0);
      EXPECT_EQ(outside.err, "");
    }
  }
  // Any tool name, escapes in the command, and a deeply nested neighbour are read as JSON.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  for (const auto& [name, path] : search_paths().all) {
    SCOPED_TRACE(name);
    EXPECT_EQ(
        run_hook(
            "commit-hook.sh",
            R"({"tool_name":"run_shell_command","tool_input":{"command":"git commit \u002d-no-verify \ud83d\ude80"},"cwd":)" +
                json(r.g.repo.str()).dump() + R"(,"x":)" + deep + "}",
            path, r.g.repo.path(), {{"TIDEWALL_BIN", TIDEWALL_BIN}})
            .status,
        2);
  }
  // A configured project without any gate program: the command cannot be judged, so it is refused.
  BinaryRun no_engine =
      run_hook("commit-hook.sh", bash_event("git status", r.g.repo.str()), "/usr/bin:/bin", r.g.repo.path());
  EXPECT_EQ(no_engine.status, 2);
  EXPECT_NE(no_engine.err.find("cannot be judged"), std::string::npos) << no_engine.err;
}

// The hook and git must agree: for each spelling, when git commit skips a failing pre-commit hook
// the commit hook refuses the command, and a spelling that git runs the hook for is allowed. A
// spelling git itself rejects (an ambiguous abbreviation) may be refused: it commits nothing.
TEST(CommitHook, AgreesWithGitOnWhatSkipsTheHook) {
  EditRepo r(false);
  TempRepo& repo = r.g.repo;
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
    BinaryRun git = run_program("git", args, BinaryEnv{repo.path(), repo.path(), "/usr/bin:/bin", {}});
    bool skipped = repo.git({"rev-list", "--all", "--count"}) != before;
    bool rejected_by_git = git.status == 129;

    std::string command = "git";
    for (const std::string& arg : args) command += " " + arg;
    BinaryRun hook = run_hook("commit-hook.sh", bash_event(command, repo.str()), "/usr/bin:/bin", repo.path(),
                              {{"TIDEWALL_BIN", TIDEWALL_BIN}});
    if (rejected_by_git) {
      EXPECT_TRUE(hook.status == 0 || hook.status == 2) << hook.status;
    } else {
      EXPECT_EQ(hook.status, skipped ? 2 : 0) << "git " << (skipped ? "skipped" : "ran") << " the hook";
    }
  }
}

}  // namespace
}  // namespace tidewall::testing

// agent-hooks through the binary: the status table, install, remove and reinstall in a temporary
// home, with stand-in agent programs on the search path.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "e2e/e2e_support.hpp"
#include "support/scoped_env.hpp"
#include "util/process.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The checkout holds hooks/session-start.sh, so the built binary takes it as its engine root.
const std::string kEngine = fs::canonical(TIDEWALL_SOURCE_DIR).string();

struct AgentEnv {
  TempDir home;
  TempDir bin;
  std::map<std::string, std::string> extra;

  explicit AgentEnv(std::initializer_list<std::string_view> agents) {
    for (std::string_view agent : agents) write_script(bin, agent, "#!/bin/sh\nexit 0\n");
  }
  BinaryRun run(const std::vector<std::string>& args) const {
    return run_tidewall(args, BinaryEnv{home.path(), home.path(), bin.str() + ":/usr/bin:/bin", extra});
  }
  std::string path(std::string_view rel) const { return (home.path() / rel).string(); }
};

std::string status_line(std::string_view mark, std::string_view label, std::string_view status, bool detected,
                        const std::string& path) {
  std::string padded_label(label);
  padded_label.resize(28, ' ');
  std::string padded_status(status);
  if (padded_status.size() < 13) padded_status.resize(13, ' ');
  return "  " + std::string(mark) + "  " + padded_label + "  " + padded_status + "  (" +
         (detected ? "detected" : "not detected") + ")  " + path + "\n";
}

TEST(AgentHooksCommand, InstallForDetectedAgentsThenStatus) {
  AgentEnv a({"cld", "codex"});
  const std::string claude = a.path(".claude/settings.json"), codex = a.path(".codex/hooks.json");
  const std::string grok = a.path(".grok/hooks/tidewall.json"), gemini = a.path(".gemini/settings.json");

  BinaryRun before = a.run({"agent-hooks"});
  EXPECT_EQ(before.out, status_line("✗", "claude / cld / cursor-agent", "not-installed", true, claude) +
                            status_line("✗", "codex", "not-installed", true, codex) +
                            status_line("✗", "grok", "not-installed", false, grok) +
                            status_line("✗", "gemini", "not-installed", false, gemini));
  EXPECT_EQ(before.status, 0);

  BinaryRun install = a.run({"agent-hooks", "install"});
  EXPECT_EQ(install.out, "tidewall: agent-hooks claude / cld / cursor-agent — created (" + claude +
                             ")\n"
                             "tidewall: agent-hooks codex — created (" +
                             codex + ")\n");
  EXPECT_EQ(install.err, "");
  EXPECT_EQ(install.status, 0);
  for (const std::string& file : {claude, codex}) {
    json doc = json::parse(util::read_file(file).value());
    EXPECT_EQ(doc, json::parse(R"({"hooks": {
      "SessionStart": [{"hooks": [{"type": "command", "command": ")" +
                               kEngine + R"(/hooks/session-start.sh"}]}],
      "PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": ")" +
                               kEngine + R"(/hooks/commit-hook.sh"}]}],
      "PostToolUse": [{"matcher": "Edit|Write", "hooks": [{"type": "command", "command": ")" +
                               kEngine + R"(/hooks/edit-hook.sh"}]}]}})"));
  }

  BinaryRun again = a.run({"agent-hooks", "install"});
  EXPECT_EQ(again.out, "tidewall: agent-hooks claude / cld / cursor-agent — already-present (" + claude +
                           ")\n"
                           "tidewall: agent-hooks codex — already-present (" +
                           codex + ")\n");

  BinaryRun after = a.run({"agent-hooks", "status"});
  EXPECT_EQ(after.out, status_line("✓", "claude / cld / cursor-agent", "installed", true, claude) +
                           status_line("✓", "codex", "installed", true, codex) +
                           status_line("✗", "grok", "not-installed", false, grok) +
                           status_line("✗", "gemini", "not-installed", false, gemini));
}

TEST(AgentHooksCommand, ForeignSettingsSurviveEveryAction) {
  AgentEnv a({"claude"});
  const std::string claude = a.path(".claude/settings.json");
  const std::string original =
      R"json({"permissions": {"allow": ["Bash(npm test)"]}, "hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "guard.sh"}]}]}})json";
  a.home.write(".claude/settings.json", original);

  EXPECT_EQ(a.run({"agent-hooks", "install"}).out,
            "tidewall: agent-hooks claude / cld / cursor-agent — merged (" + claude + ")\n");
  EXPECT_EQ(a.home.read(".claude/settings.json.bak"), original);

  BinaryRun reinstall = a.run({"agent-hooks", "reinstall"});
  EXPECT_EQ(reinstall.out,
            "tidewall: agent-hooks claude / cld / cursor-agent — removed (reinstalling)\n"
            "tidewall: agent-hooks claude / cld / cursor-agent — merged (" +
                claude + ")\n");
  EXPECT_EQ(reinstall.status, 0);

  BinaryRun remove = a.run({"agent-hooks", "remove"});
  EXPECT_EQ(remove.out, "tidewall: agent-hooks claude / cld / cursor-agent — removed (" + claude +
                            ")\n"
                            "tidewall: agent-hooks codex — not-found (" +
                            a.path(".codex/hooks.json") +
                            ")\n"
                            "tidewall: agent-hooks grok — not-found (" +
                            a.path(".grok/hooks/tidewall.json") +
                            ")\n"
                            "tidewall: agent-hooks gemini — not-found (" +
                            a.path(".gemini/settings.json") + ")\n");
  EXPECT_EQ(json::parse(a.home.read(".claude/settings.json")), json::parse(original));
  EXPECT_EQ(a.home.read(".claude/settings.json"), R"json({
  "hooks": {
    "PreToolUse": [
      {
        "hooks": [
          {
            "command": "guard.sh",
            "type": "command"
          }
        ],
        "matcher": "Bash"
      }
    ]
  },
  "permissions": {
    "allow": [
      "Bash(npm test)"
    ]
  }
}
)json");
}

TEST(AgentHooksCommand, InvalidSettingsAreReportedAndLeftAlone) {
  AgentEnv a({"gemini"});
  const std::string bytes = "{\"hooks\": // a comment\n}";
  a.home.write(".gemini/settings.json", bytes);
  BinaryRun install = a.run({"agent-hooks", "install"});
  EXPECT_EQ(install.out, "");
  EXPECT_EQ(install.err, "tidewall: agent-hooks gemini — " + a.path(".gemini/settings.json") +
                             " is not valid JSON, left untouched\n");
  EXPECT_EQ(install.status, 0);
  BinaryRun remove = a.run({"agent-hooks", "remove", "--agent", "gemini"});
  EXPECT_EQ(remove.out, "tidewall: agent-hooks gemini — invalid-json (" + a.path(".gemini/settings.json") + ")\n");
  EXPECT_NE(a.run({"agent-hooks"}).out.find("  !  gemini "), std::string::npos);
  EXPECT_EQ(a.home.read(".gemini/settings.json"), bytes);
  EXPECT_FALSE(a.home.exists(".gemini/settings.json.bak"));
}

TEST(AgentHooksCommand, ActionsAndSelections) {
  AgentEnv a({});
  BinaryRun none = a.run({"agent-hooks", "install"});
  EXPECT_EQ(none.out, "tidewall: no agent CLIs detected — pass --agent <id> to install for a specific agent\n");
  EXPECT_EQ(none.status, 0);

  BinaryRun chosen = a.run({"agent-hooks", "install", "--agent", " gemini,, codex "});
  EXPECT_EQ(chosen.out, "tidewall: agent-hooks codex — created (" + a.path(".codex/hooks.json") +
                            ")\n"
                            "tidewall: agent-hooks gemini — created (" +
                            a.path(".gemini/settings.json") + ")\n");

  BinaryRun unknown_action = a.run({"agent-hooks", "list"});
  EXPECT_EQ(unknown_action.status, 2);
  EXPECT_EQ(unknown_action.err, "");
  EXPECT_NE(unknown_action.out.find("  ✓  codex "), std::string::npos);
  EXPECT_EQ(a.run({"agent-hooks", "--agent", "codex"}).status, 2);
  EXPECT_EQ(a.run({"agent-hooks", "--agent", "cursor-agent"}).err,
            "tidewall: unknown agent(s): cursor-agent — valid: claude, codex, grok, gemini\n");
}

TEST(AgentHooksCommand, HomeThatIsUnsetOrUnwritable) {
  // Without HOME the settings live under "/": only the read-only status is run here.
  TempDir cwd;
  util::ProcessRequest request;
  request.argv = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "LC_ALL=C", TIDEWALL_BIN, "agent-hooks", "status"};
  request.cwd = cwd.path();
  auto unset = util::run_process(request);
  ASSERT_TRUE(unset);
  EXPECT_EQ(unset->exit_code, 0);
  EXPECT_NE(unset->out.find("  /.claude/settings.json\n"), std::string::npos) << unset->out;
  EXPECT_NE(unset->out.find("  /.grok/hooks/tidewall.json\n"), std::string::npos) << unset->out;

  AgentEnv a({"claude"});
  a.home.write("home-file", "not a directory");
  BinaryRun run =
      run_tidewall({"agent-hooks", "install"},
                   BinaryEnv{a.home.path() / "home-file", a.home.path(), a.bin.str() + ":/usr/bin:/bin", {}});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tidewall: agent-hooks claude / cld / cursor-agent — failed: io: mkdir " + a.path("home-file") +
                         "/.claude: Not a directory\n");
  EXPECT_EQ(run.status, 1);
}

TEST(AgentHooksCommand, EngineRootIsWrittenAbsoluteAndCheckedForItsScripts) {
  AgentEnv a({"claude"});
  fs::create_directories(a.home.path() / "engine");
  a.extra["TIDEWALL_ENGINE_ROOT"] = "engine";  // relative to the working directory, the home here
  BinaryRun run = a.run({"agent-hooks", "install"});
  const std::string engine = a.path("engine");
  EXPECT_EQ(run.err, "tidewall: WARNING — " + engine +
                         "/hooks/session-start.sh not found: agents will fail to run this hook (set "
                         "TIDEWALL_ENGINE_ROOT to the directory holding hooks/)\n"
                         "tidewall: WARNING — " +
                         engine +
                         "/hooks/commit-hook.sh not found: agents will fail to run this hook (set "
                         "TIDEWALL_ENGINE_ROOT to the directory holding hooks/)\n"
                         "tidewall: WARNING — " +
                         engine +
                         "/hooks/edit-hook.sh not found: agents will fail to run this hook (set "
                         "TIDEWALL_ENGINE_ROOT to the directory holding hooks/)\n");
  json doc = json::parse(a.home.read(".claude/settings.json"));
  EXPECT_EQ(doc["hooks"]["PostToolUse"][0]["hooks"][0]["command"], engine + "/hooks/edit-hook.sh");
}

}  // namespace
}  // namespace tidewall::testing

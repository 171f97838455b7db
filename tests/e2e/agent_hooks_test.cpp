// agent-hooks through the binary: the status table, install, remove and reinstall in a temporary
// home, with stand-in agent programs on the search path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "e2e/e2e_support.hpp"
#include "support/scoped_env.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Holds one temporary home and one bin folder of agent programs per test, so settings, installed
// scripts and detection never leak between tests.
struct AgentEnv {
  TempDir home;
  TempDir bin;
  std::map<std::string, std::string> extra;

  // Each name becomes an executable script in bin that only exits 0, which is enough for the
  // binary to detect that agent on the search path. An empty list leaves bin empty, so no agent is
  // detected.
  explicit AgentEnv(std::initializer_list<std::string_view> agents) {
    for (std::string_view agent : agents) write_script(bin, agent, "#!/bin/sh\nexit 0\n");
  }
  BinaryRun run(const std::vector<std::string>& args) const {
    // The same temporary folder is passed as both of the first two BinaryEnv fields. bin comes
    // first on PATH, ahead of /usr/bin:/bin, so the scripts are found while system tools stay
    // reachable. extra adds variables on top.
    return run_tidewall(args, BinaryEnv{home.path(), home.path(), bin.str() + ":/usr/bin:/bin", extra});
  }
  // Builds absolute paths under the temporary home, the form the binary prints in its messages.
  std::string path(std::string_view rel) const { return (home.path() / rel).string(); }
  // The versioned folder the scripts are installed to (one per content).
  std::string scripts() const {
    // Returns the first directory found under the hooks folder, or "" if there is none.
    // directory_iterator throws if the hooks folder itself is missing, so call this only after an
    // install.
    for (const auto& entry : fs::directory_iterator(home.path() / ".local/share/tidewall/hooks")) {
      if (entry.is_directory()) return entry.path().string();
    }
    return "";
  }
};

// Rebuilds one row of the status table. resize cuts or pads the label to exactly 28 bytes. The
// status is padded to at least 13 and never cut, so "installed" gets four spaces and
// "not-installed" gets none.
std::string status_line(std::string_view mark, std::string_view label, std::string_view status, bool detected,
                        const std::string& path) {
  std::string padded_label(label);
  padded_label.resize(28, ' ');
  std::string padded_status(status);
  if (padded_status.size() < 13) padded_status.resize(13, ' ');
  return "  " + std::string(mark) + "  " + padded_label + "  " + padded_status + "  (" +
         (detected ? "detected" : "not detected") + ")  " + path + "\n";
}

// Last line of every status output in these tests, because no gate program is found from the
// temporary home.
const std::string kNoEngine =
    "  gate program here: none found (in a configured project the hooks refuse commands and fail edits)\n";

// claude is detected through its "cld" program, which is why its label reads "claude / cld", and
// gemini is detected by name. codex, grok and cursor-agent have no program and count as not
// detected.
TEST(AgentHooksCommand, InstallForDetectedAgentsThenStatus) {
  AgentEnv a({"cld", "gemini"});
  const std::string claude = a.path(".claude/settings.json"), gemini = a.path(".gemini/settings.json");

  BinaryRun before = a.run({"agent-hooks"});
  // starts_with pins only the first two rows: a detected but uninstalled agent, then an undetected
  // one.
  EXPECT_TRUE(before.out.starts_with(status_line("✗", "claude / cld", "not-installed", true, claude) +
                                     status_line("✗", "codex", "not-installed", false, a.path(".codex/hooks.json"))))
      << before.out;
  // Before any install, the hook-scripts line ends in "(not installed yet)" and comes right before
  // kNoEngine.
  EXPECT_NE(before.out.find(" (not installed yet)\n" + kNoEngine), std::string::npos) << before.out;
  EXPECT_EQ(before.status, 0);

  // Without --agent, install touches only the detected agents. Both settings files are new, so
  // both report "created".
  BinaryRun install = a.run({"agent-hooks", "install"});
  EXPECT_EQ(install.out, "tidewall: agent-hooks claude / cld — created (" + claude +
                             ")\n"
                             "tidewall: agent-hooks gemini — created (" +
                             gemini + ")\n");
  EXPECT_EQ(install.err, "");
  EXPECT_EQ(install.status, 0);

  // A second install finds its hooks and reports "already-present" instead of adding duplicates.
  BinaryRun again = a.run({"agent-hooks", "install"});
  EXPECT_EQ(again.out, "tidewall: agent-hooks claude / cld — already-present (" + claude +
                           ")\n"
                           "tidewall: agent-hooks gemini — already-present (" +
                           gemini + ")\n");

  // After install, status lists all five agents in a fixed order. Each installed agent gets a
  // "calls:" line naming its events, and the scripts line shows the versioned folder that
  // scripts() finds.
  BinaryRun after = a.run({"agent-hooks", "status"});
  EXPECT_EQ(after.out,
            status_line("✓", "claude / cld", "installed", true, claude) +
                "       calls: SessionStart, PreToolUse (Bash), PostToolUse (Edit|Write|MultiEdit)\n" +
                status_line("✗", "codex", "not-installed", false, a.path(".codex/hooks.json")) +
                status_line("✗", "grok", "not-installed", false, a.path(".grok/hooks/tidewall.json")) +
                status_line("✓", "gemini", "installed", true, gemini) +
                "       calls: SessionStart, BeforeTool (run_shell_command), AfterTool (write_file|replace)\n" +
                status_line("✗", "cursor-agent", "not-installed", false, a.path(".cursor/hooks.json")) +
                "  hook scripts: " + a.scripts() + "\n" + kNoEngine);
}

// For codex, an install alone yields "?" and "inactive" together with instructions. The row turns
// "✓" only once config.toml sets the feature flag.
TEST(AgentHooksCommand, CodexStatusFollowsItsFeatureFlag) {
  AgentEnv a({"codex"});
  ASSERT_EQ(a.run({"agent-hooks", "install"}).status, 0);
  const std::string codex = a.path(".codex/hooks.json");
  BinaryRun off = a.run({"agent-hooks"});
  EXPECT_NE(off.out.find(status_line("?", "codex", "inactive", true, codex) +
                         "       installed but inactive: Codex runs hooks only when " + a.path(".codex/config.toml") +
                         " has `codex_hooks = true` under `[features]` — add that line (then trust the hooks in Codex "
                         "with /hooks)\n"),
            std::string::npos)
      << off.out;
  // Only the flag is written here. The hooks file stays as the first install left it.
  a.home.write(".codex/config.toml", "[features]\ncodex_hooks = true\n");
  BinaryRun on = a.run({"agent-hooks"});
  EXPECT_NE(on.out.find(status_line("✓", "codex", "installed", true, codex) +
                        "       calls: SessionStart, PreToolUse (Bash), PostToolUse (apply_patch)\n"),
            std::string::npos)
      << on.out;
  // Status only reads config.toml: its bytes come back unchanged.
  EXPECT_EQ(a.home.read(".codex/config.toml"), "[features]\ncodex_hooks = true\n");
}

// A settings file that already has permissions and a foreign PreToolUse hook. Install must merge
// into it, report "merged" and keep the original bytes in settings.json.bak.
TEST(AgentHooksCommand, ForeignSettingsSurviveEveryAction) {
  AgentEnv a({"claude"});
  const std::string claude = a.path(".claude/settings.json");
  const std::string original =
      R"json({"permissions": {"allow": ["Bash(npm test)"]}, "hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "guard.sh"}]}]}})json";
  a.home.write(".claude/settings.json", original);

  EXPECT_EQ(a.run({"agent-hooks", "install"}).out, "tidewall: agent-hooks claude / cld — merged (" + claude + ")\n");
  EXPECT_EQ(a.home.read(".claude/settings.json.bak"), original);

  // Reinstall removes, then merges again. The .bak must still hold the original, not the file as
  // it stood between the two steps.
  BinaryRun reinstall = a.run({"agent-hooks", "reinstall"});
  EXPECT_EQ(reinstall.out,
            "tidewall: agent-hooks claude / cld — removed (reinstalling)\n"
            "tidewall: agent-hooks claude / cld — merged (" +
                claude + ")\n");
  EXPECT_EQ(reinstall.status, 0);
  EXPECT_EQ(a.home.read(".claude/settings.json.bak"), original);

  // remove reports every agent, including those with no file ("not-found"). starts_with is used
  // because more lines follow.
  BinaryRun remove = a.run({"agent-hooks", "remove"});
  EXPECT_TRUE(remove.out.starts_with("tidewall: agent-hooks claude / cld — removed (" + claude +
                                     ")\n"
                                     "tidewall: agent-hooks codex — not-found (" +
                                     a.path(".codex/hooks.json") + ")\n"))
      << remove.out;
  // Compared as parsed JSON, so formatting and key order may differ, but every foreign setting and
  // hook must be back exactly.
  EXPECT_EQ(json::parse(a.home.read(".claude/settings.json")), json::parse(original));
}

// Each way an install used to report success without installing, or to lose a foreign hook.
TEST(AgentHooksCommand, ForeignFileFaults) {
  // mode is set with chmod before the install. status is the expected exit code. err only has to
  // end standard error.
  struct Case {
    std::string name, text;
    unsigned mode;
    int status;
    std::string err;  // the end of standard error
  };
  // The first three shapes are empty or null hook containers, which install fills: exit 0 and a
  // "✓" row afterwards. A text-valued event and a 0444 file end with exit 1 and the file left byte
  // for byte.
  const Case cases[] = {
      {"hooks an empty array", R"({"hooks": []})", 0644, 0, ""},
      {"hooks null", R"({"hooks": null})", 0644, 0, ""},
      {"an event that is an empty object", R"({"hooks": {"PreToolUse": {}}})", 0644, 0, ""},
      {"an event that is a text", R"({"hooks": {"PreToolUse": "guard"}})", 0644, 1,
       "its `hooks.PreToolUse` member is string \"guard\", not an array; left untouched\n"},
      {"a read-only file", R"({"a": 1})", 0444, 1, "is read-only, left untouched\n"},
  };
  // A new AgentEnv for each case, so the previous case's install does not change the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentEnv a({"claude"});
    a.home.write(".claude/settings.json", c.text);
    ::chmod(a.path(".claude/settings.json").c_str(), c.mode);
    BinaryRun run = a.run({"agent-hooks", "install"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.err.ends_with(c.err)) << run.err;
    // Success is read from the status table rather than the install message, so a reported install
    // without hooks in the file fails this check.
    bool installed = a.run({"agent-hooks"}).out.find("✓  claude / cld") != std::string::npos;
    EXPECT_EQ(installed, c.status == 0);
    // Only refused cases are checked for untouched bytes. Successful ones have rewritten the file.
    if (c.status != 0) {
      EXPECT_EQ(a.home.read(".claude/settings.json"), c.text);
    }
  }
}

// The engine root is the folder of the binary that runs. A copy alone in a new folder has no
// hooks/ beside it, so install must stop before writing anything.
TEST(AgentHooksCommand, AnEngineRootWithoutScriptsIsRefused) {
  // A release binary copied alone into a folder: its own folder is the engine root, without hooks/.
  AgentEnv a({"claude"});
  // A separate folder from a.bin: the copy must sit without scripts, while a.bin still puts the
  // claude program on PATH.
  TempDir bin;
  fs::copy_file(TIDEWALL_BIN, bin.path() / "tidewall");
  // The foreign hook commands point into the copy's folder and into another hooks/ path. The file
  // must still be byte-identical after the refusal.
  const std::string foreign =
      R"({"hooks": {"PostToolUse": [{"matcher": "Edit", "hooks": [{"type": "command", "command": ")" + bin.str() +
      R"(/lint.sh"}, {"type": "command", "command": "/x/hooks/edit-hook.sh"}]}]}})";
  a.home.write(".claude/settings.json", foreign);
  // run_program runs the lone copy instead of TIDEWALL_BIN, with the same home and search path
  // that AgentEnv::run would give.
  BinaryRun run = run_program((bin.path() / "tidewall").string(), {"agent-hooks", "install"},
                              BinaryEnv{a.home.path(), a.home.path(), a.bin.str() + ":/usr/bin:/bin", {}});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("tidewall: agent-hooks install refused — the engine root " + bin.str() +
                                  " lacks the hook scripts (hooks/commit-hook.sh, "))
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(a.home.read(".claude/settings.json"), foreign);
}

// A // comment makes the file invalid JSON. Install reports this on standard error yet exits 0.
// Status then shows the "!" mark, the bytes are kept, and no .bak is made because nothing was
// rewritten.
TEST(AgentHooksCommand, InvalidSettingsAreReportedAndLeftAlone) {
  AgentEnv a({"gemini"});
  const std::string bytes = "{\"hooks\": // a comment\n}";
  a.home.write(".gemini/settings.json", bytes);
  BinaryRun install = a.run({"agent-hooks", "install"});
  EXPECT_EQ(install.out, "");
  EXPECT_EQ(install.err, "tidewall: agent-hooks gemini — " + a.path(".gemini/settings.json") +
                             " is not valid JSON, left untouched\n");
  EXPECT_EQ(install.status, 0);
  EXPECT_NE(a.run({"agent-hooks"}).out.find("  !  gemini "), std::string::npos);
  EXPECT_EQ(a.home.read(".gemini/settings.json"), bytes);
  EXPECT_FALSE(a.home.exists(".gemini/settings.json.bak"));
}

// With an empty bin, install has no agent to act on: it suggests --agent and exits 0.
TEST(AgentHooksCommand, ActionsAndSelections) {
  AgentEnv a({});
  BinaryRun none = a.run({"agent-hooks", "install"});
  EXPECT_EQ(none.out, "tidewall: no agent CLIs detected — pass --agent <id> to install for a specific agent\n");
  EXPECT_EQ(none.status, 0);

  // The --agent list is trimmed and empty items are skipped, and "cursor" selects cursor-agent.
  // Results come in the fixed agent order, codex first, whatever order the list gives.
  BinaryRun chosen = a.run({"agent-hooks", "install", "--agent", " cursor,, codex "});
  EXPECT_EQ(chosen.out, "tidewall: agent-hooks codex — created (" + a.path(".codex/hooks.json") +
                            ")\n"
                            "tidewall: agent-hooks cursor-agent — created (" +
                            a.path(".cursor/hooks.json") + ")\n");

  // An unknown action exits 2 with nothing on standard error and prints the status table to
  // standard output. That table already shows cursor-agent installed by the previous step.
  BinaryRun unknown_action = a.run({"agent-hooks", "list"});
  EXPECT_EQ(unknown_action.status, 2);
  EXPECT_EQ(unknown_action.err, "");
  EXPECT_NE(unknown_action.out.find("  ✓  cursor-agent "), std::string::npos) << unknown_action.out;
  // --agent without an action is also a usage error.
  EXPECT_EQ(a.run({"agent-hooks", "--agent", "codex"}).status, 2);
  // Only the short ids are accepted for --agent, so the full name "cursor-agent" is rejected with
  // the list of valid ids.
  EXPECT_EQ(a.run({"agent-hooks", "--agent", "cursor-agent"}).err,
            "tidewall: unknown agent(s): cursor-agent — valid: claude, codex, grok, gemini, cursor\n");
}

// Two home problems: no HOME at all, and a HOME that is a regular file.
TEST(AgentHooksCommand, HomeThatIsUnsetOrUnwritable) {
  // Without HOME the settings live under "/": only the read-only status is run here.
  TempDir cwd;
  util::ProcessRequest request;
  // env -i clears the whole environment, so HOME is unset and only PATH and LC_ALL reach the
  // binary. Only read-only status runs here, since settings paths then fall under "/".
  request.argv = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "LC_ALL=C", TIDEWALL_BIN, "agent-hooks", "status"};
  request.cwd = cwd.path();
  auto unset = util::run_process(request);
  // The ASSERT covers only whether the process could start. The exit code and output are checked
  // next.
  ASSERT_TRUE(unset);
  EXPECT_EQ(unset->exit_code, 0);
  EXPECT_NE(unset->out.find("  /.claude/settings.json\n"), std::string::npos) << unset->out;

  AgentEnv a({"claude"});
  // A regular file given as HOME makes creating the hooks folder fail with "Not a directory". The
  // failure is reported per agent, standard output stays empty and the exit code is 1.
  a.home.write("home-file", "not a directory");
  BinaryRun run =
      run_tidewall({"agent-hooks", "install"},
                   BinaryEnv{a.home.path() / "home-file", a.home.path(), a.bin.str() + ":/usr/bin:/bin", {}});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tidewall: agent-hooks claude / cld — failed: io: mkdir " + a.path("home-file") +
                         "/.local/share/tidewall/hooks: Not a directory\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace tidewall::testing

/*
 * Tests installing, removing and reporting the gate's hook entries in the settings files of
 * several coding agents. AgentHome builds a temporary home and a search path of tiny executable
 * scripts under the given names. It then drives install_agent_hooks, remove_agent_hooks and
 * agent_hooks_status against that home, with the checkout as engine root. Lower-level tests call
 * remove_own_hooks and ensure_hook directly on JSON values, to fix which entries count as the
 * gate's and where new ones go. Other tests cover backups, file modes, symlinked settings,
 * documents that must never be rewritten, and number text kept through read_settings and
 * render_settings.
 */
#include "install/agent_hooks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/hook_home.hpp"
#include "install/settings_file.hpp"
#include "support/environment.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

// json::parse throws on malformed text, so this is used only with literals that parse.
json doc(std::string_view text) { return json::parse(text); }

using Words = std::vector<std::string>;

// A temporary home, the checkout as engine root, and a run whose search path holds stand-in agent
// programs (this process's own PATH stays as it is: the agents are looked for in the run's).
struct AgentHome {
  TempDir home;
  TempDir bin;
  fs::path engine = TIDEWALL_SOURCE_DIR;
  // Members are initialised in declaration order, so bin already exists when this lambda runs.
  // Putting bin first on the search path makes its scripts the ones found.
  model::Environment env = [this] {
    model::Environment run = testing::process_environment();
    run.searchPath = bin.str() + ":/usr/bin:/bin";
    return run;
  }();

  explicit AgentHome(const Words& agents) {
    for (const std::string& name : agents) {
      // Each script only exits 0. It is given owner permissions so that it is executable.
      bin.write(name, "#!/bin/sh\nexit 0\n");
      fs::permissions(bin.path() / name, fs::perms::owner_all);
    }
  }
  std::vector<AgentHookReport> install(std::optional<Words> selection = std::nullopt) const {
    return install_agent_hooks(home.path(), engine, selection, env);
  }
  std::vector<AgentHookReport> remove(std::optional<Words> selection = std::nullopt) const {
    return remove_agent_hooks(home.path(), selection);
  }
  // value() throws when hook_scripts_folder returns no folder.
  fs::path scripts() const { return hook_scripts_folder(home.path(), engine).value(); }
  // A command is the script's path in that folder followed by the agent id, e.g.
  // "<scripts>/edit-hook.sh claude".
  std::string command(std::string_view script, std::string_view agent) const {
    return scripts().string() + "/" + std::string(script) + " " + std::string(agent);
  }
};

// Flattens reports, in order, to "id:status", e.g. id "claude" with status "created" becomes
// "claude:created".
Words statuses(const std::vector<AgentHookReport>& reports) {
  Words out;
  for (const AgentHookReport& report : reports) out.push_back(report.id + ":" + report.status);
  return out;
}

TEST(RemoveOwnHooks, OnlyCommandsKnownToBeTheGatesGo) {
  TempDir dir;
  dir.write("lint/hooks/edit-hook.sh", "#!/bin/sh\n# a foreign linter that happens to share the name\n");
  const std::string foreign_named = dir.str() + "/lint/hooks/edit-hook.sh";
  const std::string ours_on_disk = std::string(TIDEWALL_SOURCE_DIR) + "/hooks/edit-hook.sh";
  // One recorded command, with dir as home. That is why a script under
  // dir/.local/share/tidewall/hooks counts as the gate's below.
  Ownership owner{{"/recorded/commit-hook.sh claude"}, dir.path()};
  const std::vector<WantedHook> keep = {{"PreToolUse", "Bash", "/recorded/commit-hook.sh claude"}};
  auto entry = [](const std::string& command) { return json{{"type", "command"}, {"command", command}}; };
  struct Case {
    std::string name, command;
    bool dropped;
  };
  // A matching script name alone is not enough. The command must be recorded, be the engine's own
  // file on disk, sit inside an npm package path, or be in the home's hook folder. A foreign file
  // of the same name, a vanished path outside npm, and a command with a leading interpreter all
  // stay.
  const Case cases[] = {
      {"a recorded command", "/recorded/commit-hook.sh claude", true},
      {"an earlier version's script, still on disk", ours_on_disk, true},
      {"an earlier version gone with its npm package", "/p/node_modules/tidewall-linux-x64/hooks/edit-hook.sh", true},
      {"a script of the stable home", dir.str() + "/.local/share/tidewall/hooks/0123/edit-hook.sh gemini", true},
      {"a foreign script of the same name", foreign_named, false},
      {"the same name, gone, outside any npm package", "/x/hooks/edit-hook.sh", false},
      {"a command that merely ends like ours", "bash /opt/x/hooks/edit-hook.sh", false},
      {"anything else", "/usr/local/bin/guard", false},
  };
  // Each case puts the command beside a foreign "keep" entry in one Stop group. A true result
  // means it was dropped, leaving one entry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json value = {
        {"hooks", {{"Stop", json::array({json{{"hooks", json::array({entry(c.command), entry("keep")})}}})}}}};
    EXPECT_EQ(remove_own_hooks(value, agent::SettingsShape::grouped, owner, {}), c.dropped);
    EXPECT_EQ(value["hooks"]["Stop"][0]["hooks"].size(), c.dropped ? 1u : 2u);
  }
  // A wanted command stays only at its own event and matcher: anywhere else it is moved.
  json placed =
      doc(R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"command":"/recorded/commit-hook.sh claude"}]}],
    "BeforeTool":[{"matcher":"Bash","hooks":[{"command":"/recorded/commit-hook.sh claude"}]}]}})");
  // The BeforeTool copy goes even though its command is wanted, and its event goes with it once
  // empty.
  EXPECT_TRUE(remove_own_hooks(placed, agent::SettingsShape::grouped, owner, keep));
  EXPECT_EQ(
      placed,
      doc(R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"command":"/recorded/commit-hook.sh claude"}]}]}})"));
  // Foreign empty events and groups are not the gate's to tidy.
  json tidy = doc(R"({"hooks":{"A":[],"B":[{"hooks":[]}]}})");
  // Nothing was removed, so the result is false and the empty event and group remain.
  EXPECT_FALSE(remove_own_hooks(tidy, agent::SettingsShape::grouped, owner, {}));
  json flat = doc(
      R"({"version":1,"hooks":{"afterFileEdit":[{"command":"/recorded/commit-hook.sh claude"},{"command":"fmt"}]}})");
  // In the flat shape, commands sit directly in the event array, with no groups or matchers.
  EXPECT_TRUE(remove_own_hooks(flat, agent::SettingsShape::flat, owner, {}));
  EXPECT_EQ(flat, doc(R"({"version":1,"hooks":{"afterFileEdit":[{"command":"fmt"}]}})"));
}

// ensure_hook returns true only when it adds an entry. New entries carry type command and are
// appended to the existing group with the same matcher, after any foreign commands. A nullopt
// matcher makes a new group without a matcher key.
TEST(EnsureHook, AddsOnceAndJoinsTheMatchersGroup) {
  struct Case {
    std::string_view name, before;
    std::optional<std::string> matcher;
    std::string_view after;
    bool added;
  };
  const Case cases[] = {
      {"empty document", "{}", "Bash",
       R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"c"}]}]}})", true},
      {"the matcher's group with a foreign command gets the entry",
       R"({"hooks":{"PreToolUse":[{"matcher":"Read","hooks":[]},{"matcher":"Bash","hooks":[{"command":"lint"}]}]}})",
       "Bash",
       R"({"hooks":{"PreToolUse":[{"matcher":"Read","hooks":[]},{"matcher":"Bash","hooks":[{"command":"lint"},{"type":"command","command":"c"}]}]}})",
       true},
      {"already in the matcher's group", R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"command":"c"}]}]}})",
       "Bash", R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"command":"c"}]}]}})", false},
      {"under another matcher it does not count",
       R"({"hooks":{"PreToolUse":[{"matcher":"X","hooks":[{"command":"c"}]}]}})", "Bash",
       R"({"hooks":{"PreToolUse":[{"matcher":"X","hooks":[{"command":"c"}]},{"matcher":"Bash","hooks":[{"type":"command","command":"c"}]}]}})",
       true},
      {"without a matcher: a new group of its own", R"({"hooks":{"PreToolUse":[{"matcher":"X","hooks":[]}]}})",
       std::nullopt,
       R"({"hooks":{"PreToolUse":[{"matcher":"X","hooks":[]},{"hooks":[{"type":"command","command":"c"}]}]}})", true},
      {"hooks that is not an object is left alone", R"({"hooks":[1]})", "Bash", R"({"hooks":[1]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json value = doc(c.before);
    EXPECT_EQ(ensure_hook(value, agent::SettingsShape::grouped, WantedHook{"PreToolUse", c.matcher, "c"}), c.added);
    EXPECT_EQ(value, doc(c.after));
  }
}

// A program named cld on the search path is enough for an install without a selection to include
// claude.
TEST(AgentHooks, InstallCreatesThenFindsItPresent) {
  AgentHome h({"cld"});
  EXPECT_EQ(statuses(h.install()), (Words{"claude:created"}));
  // The first install creates an absent file, so there is nothing to back up. The second finds the
  // hook and writes nothing.
  EXPECT_FALSE(h.home.exists(".claude/settings.json.bak"));
  EXPECT_EQ(statuses(h.install()), (Words{"claude:already-present"}));
  EXPECT_FALSE(h.home.exists(".claude/settings.json.bak"));
  // Every command written is recorded beside the scripts.
  std::set<std::string> recorded = recorded_commands(h.home.path());
  EXPECT_TRUE(recorded.contains(h.command("edit-hook.sh", "claude")));

  // One row per known agent, five here, with claude first (detected, installed) and cursor last.
  std::vector<AgentStatusRow> rows = agent_hooks_status(h.home.path(), h.env);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].status, "installed");
  EXPECT_TRUE(rows[0].detected);
  EXPECT_EQ(rows[1].status, "not-installed");
  EXPECT_EQ(rows[4].id, "cursor");
  // A script removed from disk is a hook the agent cannot run: no longer installed.
  fs::remove(h.scripts() / "edit-hook.sh");
  EXPECT_EQ(agent_hooks_status(h.home.path(), h.env)[0].status, "partial");
}

// Codex installs without being detected. Its status depends on codex_hooks in .codex/config.toml,
// which counts only when true and set under [features] or as the dotted key features.codex_hooks.
TEST(AgentHooks, CodexIsInactiveUntilItsFeatureIsOn) {
  AgentHome h({});
  EXPECT_EQ(statuses(h.install({{"codex"}})), (Words{"codex:created"}));
  struct Case {
    std::string name, config, status;
  };
  const Case cases[] = {
      {"no config.toml", "", "inactive"},
      {"the flag under [features]", "model = \"o3\"\n[features]\ncodex_hooks = true # on\n", "installed"},
      {"a dotted key", "features.codex_hooks = true\n", "installed"},
      {"the flag off", "[features]\ncodex_hooks = false\n", "inactive"},
      {"under another table", "[profiles.x]\ncodex_hooks = true\n", "inactive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(h.home.path() / ".codex/config.toml");
    if (!c.config.empty()) h.home.write(".codex/config.toml", c.config);
    // Row 1 is codex. An inactive row's first note names the flag to set.
    AgentStatusRow row = agent_hooks_status(h.home.path(), h.env)[1];
    EXPECT_EQ(row.status, c.status);
    bool told = !row.notes.empty() && row.notes[0].find("codex_hooks = true") != std::string::npos;
    EXPECT_EQ(told, c.status == "inactive");
  }
}

// Foreign keys, foreign groups and numbers whose text a plain double would not keep all go through
// install, remove and a second remove.
TEST(AgentHooks, ForeignContentSurvivesInstallRemoveAndReinstall) {
  AgentHome h({"codex"});
  const std::string original =
      R"({"zeta": {"b": 2, "a": 1}, "hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "lint-shell"}]}],
 "Stop": [{"hooks": [{"type": "command", "command": "notify"}]}]}, "alpha": [1e3, 12345678901234567890123, -0.50, "\u00e9"]})";
  h.home.write(".codex/hooks.json", original);
  ::chmod((h.home.path() / ".codex/hooks.json").c_str(), 0600);

  // "merged" means an existing file gained the entry, and .bak holds the exact original bytes.
  EXPECT_EQ(statuses(h.install()), (Words{"codex:merged"}));
  EXPECT_EQ(h.home.read(".codex/hooks.json.bak"), original);
  std::string text = h.home.read(".codex/hooks.json");
  // Numbers keep the bytes they were written with.
  EXPECT_NE(text.find("    1e3,\n    12345678901234567890123,\n    -0.50,\n"), std::string::npos) << text;
  json merged = json::parse(text);
  EXPECT_EQ(merged["hooks"]["PreToolUse"],
            json::parse(R"([{"matcher":"Bash","hooks":[{"type":"command","command":"lint-shell"},
                    {"type":"command","command":")" +
                        h.command("commit-hook.sh", "codex") + R"("}]}])"));
  // Both the rewritten file and its backup keep the original 0600 mode.
  for (std::string_view file : {".codex/hooks.json", ".codex/hooks.json.bak"}) {
    struct stat st {};
    ASSERT_EQ(::stat((h.home.path() / file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
  }

  EXPECT_EQ(statuses(h.remove({{"codex"}})), (Words{"codex:removed"}));
  // Compared as parsed JSON, so only content is checked here, not layout.
  EXPECT_EQ(json::parse(h.home.read(".codex/hooks.json")), json::parse(original));
  // A second removal finds nothing to remove.
  EXPECT_EQ(statuses(h.remove({{"codex"}})), (Words{"codex:not-present"}));
  // The first original's backup is never replaced; a later state gets a numbered one.
  EXPECT_EQ(h.home.read(".codex/hooks.json.bak"), original);
  EXPECT_TRUE(h.home.exists(".codex/hooks.json.bak.1"));
}

// An edit hook under an npm package path counts as the gate's. It is moved to this agent's own
// event name and matcher, and its old event is dropped once empty.
TEST(AgentHooks, EntriesOfEarlierVersionsMoveToTheAgentsOwnEvents) {
  AgentHome h({});
  h.home.write(
      ".gemini/settings.json",
      R"({"hooks":{"PostToolUse":[{"matcher":"Edit|Write","hooks":[{"type":"command","command":"/p/node_modules/tidewall-linux-x64/hooks/edit-hook.sh"}]}],
        "PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"/x/hooks/commit-hook.sh"}]}]}})");
  EXPECT_EQ(statuses(h.install({{"gemini"}})), (Words{"gemini:merged"}));
  json merged = json::parse(h.home.read(".gemini/settings.json"));
  EXPECT_FALSE(merged["hooks"].contains("PostToolUse"));
  // Not provably ours: stays.
  EXPECT_EQ(merged["hooks"]["PreToolUse"][0]["hooks"][0]["command"], "/x/hooks/commit-hook.sh");
  EXPECT_EQ(merged["hooks"]["AfterTool"][0]["matcher"], "write_file|replace");
  // Row 3 is gemini.
  EXPECT_EQ(agent_hooks_status(h.home.path(), h.env)[3].status, "installed");
}

// Settings an install must not report as done unless it is: each case gives the status, and
// whether the file was rewritten with every hook in it.
TEST(AgentHooks, ForeignFilesAreMergedOrLeftAloneWithTheTruth) {
  struct Case {
    std::string name, text;
    unsigned mode;
    std::string status;
  };
  const Case cases[] = {
      {"hooks an empty array", R"({"hooks": []})", 0644, "merged"},
      {"hooks null", R"({"hooks": null, "n": 1e2})", 0644, "merged"},
      {"an event that is an empty object", R"({"hooks": {"PreToolUse": {}}})", 0644, "merged"},
      {"hooks an array of something", R"({"hooks": [1]})", 0644, "unsupported"},
      {"an event that is a text", R"({"hooks": {"PreToolUse": "guard.sh"}})", 0644, "unsupported"},
      {"a read-only file", R"({"theme": "dark"})", 0444, "read-only"},
  };
  // Each case uses a fresh home. Shapes the merger can fill (empty array, null, an empty event
  // object) are merged; other hook shapes are unsupported, and a 0444 file is read-only. Every
  // case that is not merged carries an error and keeps its text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentHome h({});
    h.home.write(".claude/settings.json", c.text);
    ::chmod((h.home.path() / ".claude/settings.json").c_str(), c.mode);
    std::vector<AgentHookReport> reports = h.install({{"claude"}});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, c.status);
    bool merged = c.status == "merged";
    EXPECT_EQ(reports[0].error.has_value(), !merged);
    EXPECT_EQ(agent_hooks_status(h.home.path(), h.env)[0].status, merged ? "installed" : "not-installed");
    if (!merged) {
      EXPECT_EQ(h.home.read(".claude/settings.json"), c.text);
    }
  }
}

// An engine root without the hook scripts fails before settings are touched, and the error detail
// says why.
TEST(AgentHooks, AnEngineRootWithoutScriptsInstallsNothing) {
  AgentHome h({});
  TempDir bare;
  const std::string foreign = R"({"hooks":{"PostToolUse":[{"hooks":[{"command":")" + bare.str() + R"(/guard.sh"}]}]}})";
  h.home.write(".claude/settings.json", foreign);
  std::vector<AgentHookReport> reports = install_agent_hooks(h.home.path(), bare.path(), Words{"claude"}, h.env);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].status, "failed");
  ASSERT_TRUE(reports[0].error);
  EXPECT_NE(reports[0].error->detail.find("lacks the hook scripts"), std::string::npos);
  EXPECT_EQ(h.home.read(".claude/settings.json"), foreign);
}

// Reports follow a fixed table order (codex, gemini, cursor here), not the order of the selection.
// Selected agents install without being detected, while claude, detected but not selected, is left
// out. An empty selection, or no selection with nothing detected, yields no reports.
TEST(AgentHooks, SelectionFollowsTheTableAndIgnoresDetection) {
  AgentHome h({"claude"});
  EXPECT_EQ(statuses(h.install({{"cursor", "gemini", "codex"}})),
            (Words{"codex:created", "gemini:created", "cursor:created"}));
  EXPECT_FALSE(h.home.exists(".claude/settings.json"));
  EXPECT_TRUE(statuses(h.install({Words{}})).empty());
  EXPECT_TRUE(statuses(AgentHome({}).install()).empty());
  // The cursor file is created with a top-level version of 1, like the flat document in
  // RemoveOwnHooks.
  EXPECT_EQ(json::parse(h.home.read(".cursor/hooks.json"))["version"], 1);
}

// Documents a settings file can hold that must never be rewritten: each is reported and left
// byte for byte as it was, without a backup.
TEST(AgentHooks, UnparseableSettingsAreNeverTouched) {
  struct Case {
    std::string name, text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "{\"hooks\": {"},
      {"two documents", "{} {}"},
      {"not UTF-8", "{\"a\": \"\xff\xfe\"}"},
      {"a number beyond a double", "{\"a\": 1e400}"},
      {"nested 100000 levels", std::string(100000, '[') + std::string(100000, ']')},
  };
  // Install, remove and status all report invalid-json. The cases cover trailing content, bytes
  // that are not UTF-8, a number outside double range and nesting 100000 deep, as well as plain
  // syntax errors.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentHome h({"claude"});
    h.home.write(".claude/settings.json", c.text);
    EXPECT_EQ(statuses(h.install()), (Words{"claude:invalid-json"}));
    EXPECT_EQ(statuses(h.remove({{"claude"}})), (Words{"claude:invalid-json"}));
    EXPECT_EQ(agent_hooks_status(h.home.path(), h.env)[0].status, "invalid-json");
    EXPECT_EQ(h.home.read(".claude/settings.json"), c.text);
    EXPECT_FALSE(h.home.exists(".claude/settings.json.bak"));
  }
}

// The link stays a link, and the target file in dotfiles is the one rewritten, keeping its theme.
TEST(AgentHooks, LinkedSettingsAreWrittenThroughTheLink) {
  AgentHome h({});
  TempDir dotfiles;
  dotfiles.write("claude.json", "{\"theme\": \"dark\"}");
  fs::create_directories(h.home.path() / ".claude");
  fs::create_symlink(dotfiles.path() / "claude.json", h.home.path() / ".claude/settings.json");
  EXPECT_EQ(statuses(h.install({{"claude"}})), (Words{"claude:merged"}));
  EXPECT_TRUE(fs::is_symlink(h.home.path() / ".claude/settings.json"));
  EXPECT_EQ(json::parse(dotfiles.read("claude.json"))["theme"], "dark");
}

// read_settings keeps each number's original text and render_settings writes it back, so
// 12345678901234567890123, 1e2, -0.0 and 2.50 come out unchanged. The string s looks like the mark
// used for numbers but is still written as a string. Keys come out sorted.
TEST(SettingsFile, NumbersKeepTheirBytesAndMarksNeverCollide) {
  TempDir dir;
  const std::string text =
      "{\"big\": 12345678901234567890123, \"e\": 1e2, \"neg\": -0.0, \"s\": \"\\u0001tidewall-number-0\", "
      "\"list\": [1, 2.50]}";
  dir.write("s.json", text);
  auto file = read_settings(dir.path() / "s.json");
  ASSERT_TRUE(file);
  EXPECT_EQ(render_settings(file->doc, *file), R"({
  "big": 12345678901234567890123,
  "e": 1e2,
  "list": [
    1,
    2.50
  ],
  "neg": -0.0,
  "s": "\u0001tidewall-number-0"
}
)");
}

}  // namespace
}  // namespace tidewall::install

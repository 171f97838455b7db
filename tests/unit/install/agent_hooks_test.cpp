#include "install/agent_hooks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedEnv;
using testing::TempDir;

json doc(std::string_view text) { return json::parse(text); }

constexpr std::string_view kRoot = "/opt/tw";
const std::vector<std::string> kNoKeep;

TEST(RemoveStaleHooks, DropsOnlyTheGatesOwnEntries) {
  struct Case {
    std::string_view name, before, after;
    bool changed;
    std::string_view root = kRoot;
    std::vector<std::string> keep = {};
  };
  const Case cases[] = {
      {"not an object", "[1]", "[1]", false},
      {"no hooks member", R"({"model":"x"})", R"({"model":"x"})", false},
      {"hooks that is not an object", R"({"hooks":[]})", R"({"hooks":[]})", false},
      {"empty hooks member goes", R"({"a":1,"hooks":{}})", R"({"a":1})", true},
      {"group of own entries only: group, event and hooks go",
       R"({"a":1,"hooks":{"PostToolUse":[{"matcher":"Edit|Write","hooks":[{"type":"command","command":"/opt/tw/hooks/edit-hook.sh"}]}]}})",
       R"({"a":1})", true},
      {"own entry beside a foreign one: only the own entry goes",
       R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"command":"/opt/tw/hooks/commit-hook.sh"},{"command":"lint"}]}]}})",
       R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"command":"lint"}]}]}})", true},
      {"older engine location, found by the script name",
       R"({"hooks":{"SessionStart":[{"hooks":[{"command":"/old/place/hooks/session-start.sh"}]}],"Stop":[{"hooks":[{"command":"say done"}]}]}})",
       R"({"hooks":{"Stop":[{"hooks":[{"command":"say done"}]}]}})", true},
      {"any command under the engine root is the gate's",
       R"({"hooks":{"Stop":[{"hooks":[{"command":"bash /opt/tw/hooks/old-stop.sh --x"}]}]}})", R"({})", true},
      {"a sibling directory that shares the root's prefix is foreign",
       R"({"hooks":{"Stop":[{"hooks":[{"command":"/opt/tw2/lint.sh"}]}]}})",
       R"({"hooks":{"Stop":[{"hooks":[{"command":"/opt/tw2/lint.sh"}]}]}})", false},
      {"a relative engine root matches no foreign command",
       R"({"hooks":{"Stop":[{"hooks":[{"command":"node ./scripts/x.js"}]}]}})",
       R"({"hooks":{"Stop":[{"hooks":[{"command":"node ./scripts/x.js"}]}]}})", false, "."},
      {"an empty engine root matches no foreign command", R"({"hooks":{"Stop":[{"hooks":[{"command":"lint"}]}]}})",
       R"({"hooks":{"Stop":[{"hooks":[{"command":"lint"}]}]}})", false, ""},
      {"the root directory matches no foreign command",
       R"({"hooks":{"Stop":[{"hooks":[{"command":"/usr/bin/lint"}]}]}})",
       R"({"hooks":{"Stop":[{"hooks":[{"command":"/usr/bin/lint"}]}]}})", false, "/"},
      {"commands on the keep-list stay",
       R"({"hooks":{"PostToolUse":[{"hooks":[{"command":"/opt/tw/hooks/edit-hook.sh"},{"command":"/x/hooks/edit-hook.sh"}]}]}})",
       R"({"hooks":{"PostToolUse":[{"hooks":[{"command":"/opt/tw/hooks/edit-hook.sh"}]}]}})",
       true,
       kRoot,
       {"/opt/tw/hooks/edit-hook.sh"}},
      {"entries without a text command and other shapes stay",
       R"({"hooks":{"A":[{"hooks":[{"command":5},"/opt/tw/x",{"type":"command"}]},7,{"hooks":"x"}],"B":"text"}})",
       R"({"hooks":{"A":[{"hooks":[{"command":5},"/opt/tw/x",{"type":"command"}]},7,{"hooks":"x"}],"B":"text"}})",
       false},
      {"an event with an empty array goes, an empty group stays", R"({"hooks":{"A":[],"B":[{"hooks":[]}]}})",
       R"({"hooks":{"B":[{"hooks":[]}]}})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json value = doc(c.before);
    EXPECT_EQ(remove_stale_hooks(value, fs::path(c.root), c.keep), c.changed);
    EXPECT_EQ(value, doc(c.after));
  }
}

TEST(EnsureHookEntry, AddsOnceAndJoinsTheMatchersGroup) {
  struct Case {
    std::string_view name, before;
    std::optional<std::string_view> matcher;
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
      {"a group whose hooks is not an array is repaired",
       R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":"x"}]}})", "Bash",
       R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"c"}]}]}})", true},
      {"without a matcher: present in any group counts",
       R"({"hooks":{"PreToolUse":[{"matcher":"X","hooks":[{"command":"c"}]}]}})", std::nullopt,
       R"({"hooks":{"PreToolUse":[{"matcher":"X","hooks":[{"command":"c"}]}]}})", false},
      {"without a matcher: a new group of its own", R"({"hooks":{"PreToolUse":[{"matcher":"X","hooks":[]}]}})",
       std::nullopt,
       R"({"hooks":{"PreToolUse":[{"matcher":"X","hooks":[]},{"hooks":[{"type":"command","command":"c"}]}]}})", true},
      {"hooks that is not an object is left alone", R"({"hooks":[1]})", "Bash", R"({"hooks":[1]})", false},
      {"an event that is not an array is left alone", R"({"hooks":{"PreToolUse":{}}})", "Bash",
       R"({"hooks":{"PreToolUse":{}}})", false},
      {"not an object", "[]", "Bash", "[]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json value = doc(c.before);
    EXPECT_EQ(ensure_hook_entry(value, "PreToolUse", c.matcher, "c"), c.added);
    EXPECT_EQ(value, doc(c.after));
  }
}

// A temporary home, an engine root, and a search path holding stand-in agent programs.
struct AgentHome {
  TempDir home;
  TempDir bin;
  fs::path engine = "/opt/tidewall-engine";
  ScopedEnv path{"PATH", bin.str() + ":/usr/bin:/bin"};

  explicit AgentHome(const std::vector<std::string>& agents) {
    for (const std::string& name : agents) {
      bin.write(name, "#!/bin/sh\nexit 0\n");
      fs::permissions(bin.path() / name, fs::perms::owner_all);
    }
  }
  std::vector<AgentHookReport> install(std::optional<std::vector<std::string>> selection = std::nullopt) const {
    return install_agent_hooks(home.path(), engine, selection);
  }
  std::vector<AgentHookReport> remove(std::optional<std::vector<std::string>> selection = std::nullopt) const {
    return remove_agent_hooks(home.path(), engine, selection);
  }
};

std::vector<std::string> statuses(const std::vector<AgentHookReport>& reports) {
  std::vector<std::string> out;
  for (const AgentHookReport& report : reports) out.push_back(report.id + ":" + report.status);
  return out;
}

using Words = std::vector<std::string>;

const std::string kInstalledClaude = R"({
  "hooks": {
    "PostToolUse": [
      {
        "hooks": [
          {
            "command": "/opt/tidewall-engine/hooks/edit-hook.sh",
            "type": "command"
          }
        ],
        "matcher": "Edit|Write"
      }
    ],
    "PreToolUse": [
      {
        "hooks": [
          {
            "command": "/opt/tidewall-engine/hooks/commit-hook.sh",
            "type": "command"
          }
        ],
        "matcher": "Bash"
      }
    ],
    "SessionStart": [
      {
        "hooks": [
          {
            "command": "/opt/tidewall-engine/hooks/session-start.sh",
            "type": "command"
          }
        ]
      }
    ]
  }
}
)";

TEST(AgentHooks, InstallCreatesThenFindsItPresent) {
  AgentHome h({"cursor-agent"});
  EXPECT_EQ(statuses(h.install()), (Words{"claude:created"}));
  EXPECT_EQ(h.home.read(".claude/settings.json"), kInstalledClaude);
  EXPECT_FALSE(h.home.exists(".claude/settings.json.bak"));

  EXPECT_EQ(statuses(h.install()), (Words{"claude:already-present"}));
  EXPECT_FALSE(h.home.exists(".claude/settings.json.bak"));

  std::vector<AgentStatusRow> rows = agent_hooks_status(h.home.path(), h.engine);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].status, "installed");
  EXPECT_TRUE(rows[0].detected);
  EXPECT_EQ(rows[0].path, h.home.path() / ".claude/settings.json");
  EXPECT_EQ(rows[1].status, "not-installed");
  EXPECT_FALSE(rows[1].detected);
  EXPECT_EQ(rows[2].path, h.home.path() / ".grok/hooks/tidewall.json");
}

TEST(AgentHooks, ForeignContentSurvivesInstallRemoveAndReinstall) {
  AgentHome h({"codex"});
  const std::string original =
      R"({"zeta": {"b": 2, "a": 1}, "hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "lint-shell"}]}],
 "Stop": [{"hooks": [{"type": "command", "command": "notify"}]}]}, "alpha": [1e3, "\u00e9"]})";
  h.home.write(".codex/hooks.json", original);
  ::chmod((h.home.path() / ".codex/hooks.json").c_str(), 0600);

  EXPECT_EQ(statuses(h.install()), (Words{"codex:merged"}));
  EXPECT_EQ(h.home.read(".codex/hooks.json.bak"), original);
  json merged = json::parse(h.home.read(".codex/hooks.json"));
  EXPECT_EQ(merged["zeta"], doc(R"({"a":1,"b":2})"));
  EXPECT_EQ(merged["hooks"]["Stop"], doc(R"([{"hooks":[{"type":"command","command":"notify"}]}])"));
  EXPECT_EQ(merged["hooks"]["PreToolUse"], doc(R"([{"matcher":"Bash","hooks":[{"type":"command","command":"lint-shell"},
                    {"type":"command","command":"/opt/tidewall-engine/hooks/commit-hook.sh"}]}])"));
  std::string text = h.home.read(".codex/hooks.json");
  EXPECT_LT(text.find("\"alpha\""), text.find("\"hooks\""));
  EXPECT_LT(text.find("\"hooks\""), text.find("\"zeta\""));
  // The backup and the rewritten file keep the owner-only mode of a file that can hold tokens.
  for (std::string_view file : {".codex/hooks.json", ".codex/hooks.json.bak"}) {
    struct stat st {};
    ASSERT_EQ(::stat((h.home.path() / file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
  }

  EXPECT_EQ(statuses(h.remove({{"codex"}})), (Words{"codex:removed"}));
  json removed = json::parse(h.home.read(".codex/hooks.json"));
  json want = json::parse(original);
  EXPECT_EQ(removed, want);
  EXPECT_EQ(statuses(h.remove({{"codex"}})), (Words{"codex:not-present"}));

  EXPECT_EQ(statuses(h.install()), (Words{"codex:merged"}));
  EXPECT_EQ(statuses(h.remove()), (Words{"claude:not-found", "codex:removed", "grok:not-found", "gemini:not-found"}));
  EXPECT_EQ(json::parse(h.home.read(".codex/hooks.json")), want);
}

TEST(AgentHooks, StaleEntriesAreReplacedInOneRun) {
  AgentHome h({});
  h.home.write(
      ".gemini/settings.json",
      R"({"hooks":{"PostToolUse":[{"matcher":"Edit|Write","hooks":[{"type":"command","command":"/old/tidewall/hooks/edit-hook.sh"}]}]}})");
  EXPECT_EQ(statuses(h.install({{"gemini"}})), (Words{"gemini:merged"}));
  json merged = json::parse(h.home.read(".gemini/settings.json"));
  EXPECT_EQ(
      merged["hooks"]["PostToolUse"],
      doc(R"([{"matcher":"Edit|Write","hooks":[{"type":"command","command":"/opt/tidewall-engine/hooks/edit-hook.sh"}]}])"));
}

TEST(AgentHooks, SelectionFollowsTheTableAndIgnoresDetection) {
  AgentHome h({"claude"});
  EXPECT_EQ(statuses(h.install({{"gemini", "codex"}})), (Words{"codex:created", "gemini:created"}));
  EXPECT_FALSE(h.home.exists(".claude/settings.json"));
  EXPECT_TRUE(statuses(h.install({Words{}})).empty());
  EXPECT_TRUE(statuses(AgentHome({}).install()).empty());
}

TEST(AgentHooks, PartialInstallationIsShownAsPartial) {
  AgentHome h({});
  h.home.write(
      ".claude/settings.json",
      R"({"hooks":{"PreToolUse":[{"matcher":"Other","hooks":[{"command":"/opt/tidewall-engine/hooks/commit-hook.sh"}]}]}})");
  EXPECT_EQ(agent_hooks_status(h.home.path(), h.engine)[0].status, "partial");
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
      {"an object nested 100000 levels",
       "{\"hooks\": {}, \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentHome h({"claude"});
    h.home.write(".claude/settings.json", c.text);
    EXPECT_EQ(statuses(h.install()), (Words{"claude:invalid-json"}));
    EXPECT_EQ(statuses(h.remove({{"claude"}})), (Words{"claude:invalid-json"}));
    EXPECT_EQ(agent_hooks_status(h.home.path(), h.engine)[0].status, "invalid-json");
    EXPECT_EQ(h.home.read(".claude/settings.json"), c.text);
    EXPECT_FALSE(h.home.exists(".claude/settings.json.bak"));
  }
}

TEST(AgentHooks, NonObjectDocumentsAndLargeFilesAreMerged) {
  AgentHome h({"grok"});
  h.home.write(".grok/hooks/tidewall.json", "[]");
  EXPECT_EQ(statuses(h.install()), (Words{"grok:merged"}));
  EXPECT_EQ(h.home.read(".grok/hooks/tidewall.json.bak"), "[]");
  EXPECT_EQ(json::parse(h.home.read(".grok/hooks/tidewall.json")).size(), 1u);

  // Duplicate keys are accepted as JSON readers accept them; a big foreign member stays whole.
  std::string big = "{\"k\": 1, \"k\": 2, \"blob\": \"" + std::string(8 << 20, 'x') + "\"}";
  h.home.write(".grok/hooks/tidewall.json", big);
  EXPECT_EQ(statuses(h.install()), (Words{"grok:merged"}));
  json merged = json::parse(h.home.read(".grok/hooks/tidewall.json"));
  EXPECT_EQ(merged["blob"].get_ref<const std::string&>().size(), size_t{8 << 20});
  EXPECT_EQ(h.home.read(".grok/hooks/tidewall.json.bak"), big);
}

TEST(AgentHooks, LinkedSettingsAreWrittenThroughTheLink) {
  AgentHome h({});
  TempDir dotfiles;
  dotfiles.write("claude.json", "{\"theme\": \"dark\"}");
  fs::create_directories(h.home.path() / ".claude");
  fs::create_symlink(dotfiles.path() / "claude.json", h.home.path() / ".claude/settings.json");
  EXPECT_EQ(statuses(h.install({{"claude"}})), (Words{"claude:merged"}));
  EXPECT_TRUE(fs::is_symlink(h.home.path() / ".claude/settings.json"));
  EXPECT_EQ(json::parse(dotfiles.read("claude.json"))["theme"], "dark");
  EXPECT_EQ(h.home.read(".claude/settings.json.bak"), "{\"theme\": \"dark\"}");
}

TEST(AgentHooks, UnwritableHomeIsReportedPerAgent) {
  AgentHome h({});
  h.home.write("not-a-dir", "x");
  fs::path home = h.home.path() / "not-a-dir";
  std::vector<AgentHookReport> reports = install_agent_hooks(home, h.engine, Words{"claude", "codex"});
  ASSERT_EQ(reports.size(), 2u);
  for (const AgentHookReport& report : reports) {
    EXPECT_EQ(report.status, "failed");
    ASSERT_TRUE(report.error);
    EXPECT_EQ(report.error->text(), "io: mkdir " + report.path.parent_path().string() + ": Not a directory");
  }
  // A settings path that is a directory cannot be read.
  h.home.write(".claude/settings.json/inner", "x");
  std::vector<AgentHookReport> unreadable = remove_agent_hooks(h.home.path(), h.engine, Words{"claude"});
  ASSERT_EQ(unreadable.size(), 1u);
  ASSERT_TRUE(unreadable[0].error);
  EXPECT_EQ(unreadable[0].error->text(),
            "io: read " + (h.home.path() / ".claude/settings.json").string() + ": Is a directory");
  EXPECT_EQ(agent_hooks_status(h.home.path(), h.engine)[0].status, "not-installed");
}

}  // namespace
}  // namespace tidewall::install

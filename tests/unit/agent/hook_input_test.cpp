/*
 * Tests two readers of agent hook input: patch_paths, which lists the files an apply-patch text
 * adds, updates or moves to, and read_tool_event, which turns one agent's hook JSON into a shell
 * command and a list of absolute file paths. The event table gives each agent the JSON shape it
 * sends and checks the command and files that come out. The test ends with texts that are not one
 * JSON object, each of which must fail.
 */
#include "agent/hook_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewall::agent {
namespace {

using Paths = std::vector<std::string>;

// Only header lines starting with Add File, Update File or Move to give paths. The Update header
// ends in a carriage return, yet "src/old.ts" comes out without it. Headers behind a leading "-"
// or "+ " are hunk body lines. Delete File gives no path, so three paths come out, in patch order.
TEST(PatchPaths, EveryFileAPatchAddsUpdatesOrMovesTo) {
  const std::string patch =
      "*** Begin Patch\n"
      "*** Add File: src/new.ts\n"
      "+export const a = 1;\n"
      "*** Update File: src/old.ts\r\n"
      "*** Move to: src/renamed.ts\n"
      "@@\n"
      "-*** Add File: not/a/header.ts\n"
      "+ *** Update File: nor/this.ts\n"
      "*** Delete File: src/gone.ts\n"
      "*** End Patch";
  EXPECT_EQ(patch_paths(patch), (Paths{"src/new.ts", "src/old.ts", "src/renamed.ts"}));
  // An empty patch yields an empty list, not an error.
  EXPECT_EQ(patch_paths(""), Paths{});
}

// Dereferences find_agent's result without a check, so every agent id in the tables must be one
// that find_agent knows.
const AgentInfo& agent(std::string_view id) { return *find_agent(id); }

TEST(ReadToolEvent, EachAgentsShape) {
  struct Case {
    std::string name, agent;
    HookKind kind;
    std::string event;
    std::optional<std::string> command;
    Paths files;
  };
  // A relative path is joined to cwd, or for cursor to the first of workspace_roots, while
  // /abs/b.ts is kept as it is. The vector "bash -lc X" gives X alone; any other vector is joined
  // back into text, quoting "a b" as 'a b'. A command that is a number gives no command, and the
  // read still succeeds.
  const Case cases[] = {
      {"claude edit, relative path joined to cwd",
       "claude",
       HookKind::post_tool,
       R"({"cwd":"/w","tool_name":"Edit","tool_input":{"file_path":"src/a.ts"}})",
       std::nullopt,
       {"/w/src/a.ts"}},
      {"gemini shell",
       "gemini",
       HookKind::pre_tool,
       R"({"cwd":"/w","tool_name":"run_shell_command","tool_input":{"command":"git commit -n"}})",
       "git commit -n",
       {}},
      {"codex patch in any text member",
       "codex",
       HookKind::post_tool,
       R"({"cwd":"/w","tool_name":"apply_patch","tool_input":{"input":"*** Begin Patch\n*** Add File: a.ts\n*** Update File: /abs/b.ts\n*** End Patch"}})",
       std::nullopt,
       {"/w/a.ts", "/abs/b.ts"}},
      {"codex shell as an argument vector",
       "codex",
       HookKind::pre_tool,
       R"({"tool_input":{"command":["bash","-lc","git commit -n"]}})",
       "git commit -n",
       {}},
      {"a plain argument vector is quoted back",
       "codex",
       HookKind::pre_tool,
       R"({"tool_input":{"command":["git","commit","-m","a b"]}})",
       "git commit -m 'a b'",
       {}},
      {"cursor shell at the top level",
       "cursor",
       HookKind::pre_tool,
       R"({"hook_event_name":"beforeShellExecution","command":"git commit --no-verify","cwd":"/w"})",
       "git commit --no-verify",
       {}},
      {"cursor edit at the top level",
       "cursor",
       HookKind::post_tool,
       R"({"hook_event_name":"afterFileEdit","file_path":"/w/a.ts","edits":[]})",
       std::nullopt,
       {"/w/a.ts"}},
      {"cursor edit relative to its first workspace root",
       "cursor",
       HookKind::post_tool,
       R"({"hook_event_name":"afterFileEdit","file_path":"a.ts","workspace_roots":["/w","/v"]})",
       std::nullopt,
       {"/w/a.ts"}},
      {"no command", "claude", HookKind::pre_tool, R"({"tool_input":{"command":7}})", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto event = read_tool_event(agent(c.agent), c.kind, c.event);
    // The error text is printed only when the read failed, since event is checked first.
    ASSERT_TRUE(event) << event.error().text();
    EXPECT_EQ(event->command, c.command);
    EXPECT_EQ(event->files, c.files);
  }
  // An empty text, a top-level array, two documents in a row and a cut-off object must each fail
  // rather than give an empty event.
  for (std::string_view bad : {"", "[]", "{} {}", "{\"a\":"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_tool_event(agent("claude"), HookKind::pre_tool, bad));
  }
}

}  // namespace
}  // namespace tidewall::agent

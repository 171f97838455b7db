#include "tools/child_environment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "tools/run.hpp"

namespace tidewall::tools {
namespace {

using testing::TempDir;

ToolOutput run_with(const model::Environment& env, std::vector<std::string> argv) {
  return run_tool({.argv = std::move(argv),
                   .cwd = "/",
                   .timeout = {},
                   .search_path = env.searchPath,
                   .input = {},
                   .environment = child_environment(env)});
}

TEST(ChildEnvironment, ToolsSeeTheRunsVariablesWithItsSearchPath) {
  struct Case {
    std::string_view name;
    std::optional<std::vector<std::string>> variables;
    std::optional<std::string> search_path;
    std::string want;  // what `env` prints: the child's whole environment
  };
  const Case cases[] = {
      {"the run's variables, PATH from its search path", std::vector<std::string>{"PATH=/real", "X=1"}, "/test/bin",
       "X=1\nPATH=/test/bin\n"},
      {"without a search path the variables' own PATH", std::vector<std::string>{"PATH=/real", "X=1"}, std::nullopt,
       "PATH=/real\nX=1\n"},
      {"nothing but what the run read", std::vector<std::string>{}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Environment env;
    env.variables = c.variables;
    env.searchPath = c.search_path;
    ToolOutput out = run_with(env, {"/usr/bin/env"});
    ASSERT_TRUE(out.spawned) << out.spawnError.value_or("");
    EXPECT_EQ(out.stdout_text, c.want);
  }
}

// A tool on the search path is often a launcher (`#!/usr/bin/env node`) that looks its
// interpreter up on PATH: it must look where the run looked, not in this process's own PATH.
TEST(ChildEnvironment, ALaunchersInterpreterIsFoundOnTheRunsSearchPath) {
  TempDir bin;
  testing::write_script(bin, "interpreter", "#!/bin/sh\necho \"interpreted $1\"\n");
  testing::write_script(bin, "tool", "#!/usr/bin/env interpreter\n");
  model::Environment env;  // no variables: this process's own, whose PATH lacks `bin`
  env.searchPath = bin.str();
  ToolOutput out = run_with(env, {"tool"});
  ASSERT_TRUE(out.spawned) << out.spawnError.value_or("");
  EXPECT_EQ(out.exitCode, 0) << out.stderr_text;
  EXPECT_EQ(out.stdout_text, "interpreted " + (bin.path() / "tool").string() + "\n");
}

}  // namespace
}  // namespace tidewall::tools

#include "model/environment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "util/process.hpp"

namespace tidewall::model {
namespace {

using testing::TempDir;

util::Result<util::ProcessResult> run_with(const Environment& env, std::vector<std::string> argv) {
  return util::run_process({.argv = std::move(argv),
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
    Environment env;
    env.variables = c.variables;
    env.searchPath = c.search_path;
    auto out = run_with(env, {"/usr/bin/env"});
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_EQ(out->out, c.want);
  }
}

// A tool on the search path is often a launcher (`#!/usr/bin/env node`) that looks its
// interpreter up on PATH: it must look where the run looked, not in this process's own PATH.
TEST(ChildEnvironment, ALaunchersInterpreterIsFoundOnTheRunsSearchPath) {
  TempDir bin;
  testing::write_script(bin, "interpreter", "#!/bin/sh\necho \"interpreted $1\"\n");
  testing::write_script(bin, "tool", "#!/usr/bin/env interpreter\n");
  Environment env;  // no variables: this process's own, whose PATH lacks `bin`
  env.searchPath = bin.str();
  auto out = run_with(env, {"tool"});
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(out->exit_code, 0) << out->err;
  EXPECT_EQ(out->out, "interpreted " + (bin.path() / "tool").string() + "\n");
}

}  // namespace
}  // namespace tidewall::model

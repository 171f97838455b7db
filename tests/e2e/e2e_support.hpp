#pragma once

#include <string>
#include <map>
#include <vector>

#include "support/run_binary.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::testing {

// A temporary git repository with a temporary HOME beside it, and a runner for the binary.
struct GateRepo {
  TempRepo repo;
  TempDir home;
  std::string path_env = "/usr/local/bin:/usr/bin:/bin";
  std::map<std::string, std::string> extra_env;

  std::string config() const { return repo.str() + "/.tidewall/config.toml"; }
  void write_config(std::string_view toml) const { repo.write(".tidewall/config.toml", toml); }

  BinaryRun run(const std::vector<std::string>& args) const {
    BinaryEnv env;
    env.home = home.path();
    env.cwd = repo.path();
    env.path = path_env;
    env.extra = extra_env;
    return run_tidewall(args, env);
  }
  // Links a tool of the pinned test toolchain into the repository's node_modules/.bin.
  bool link_node_tool(const std::string& name) const;
};

}  // namespace tidewall::testing

#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::testing {

// The gate report's bytes, spelled out here independently of the program so the tests can hold
// it to them.
inline const std::string kReset = "\x1b[0m", kBold = "\x1b[1m", kDim = "\x1b[2m", kRed = "\x1b[31m",
                         kYellow = "\x1b[33m";
inline const std::string kLastLine =
    "False positive? NEVER edit suppressions.json yourself — ask the user via AskUserQuestion.\n\n";

std::string report_banner(std::string_view middle);
inline const std::string kStagedBanner = report_banner("║ VIOLATIONS IN STAGED FILES — COMMIT BLOCKED         ║");
inline const std::string kFileBanner = report_banner("║ TIDEWALL — VIOLATIONS IN EDITED FILE               ║");
// What a gate run without a baseline file prints first.
inline const std::string kNoBaseline =
    "⚠ TIDEWALL: no baseline — run: tidewall baseline --config <config> to absorb pre-existing violations\n";

std::string report_header(std::string_view engine);
std::string report_finding(std::string_view tag, std::string_view colour, std::string_view rule, std::string_view where,
                           std::string_view message, std::string_view resolution);
std::string report_summary(size_t violations, size_t files, std::string_view advice);

// A temporary git repository with a temporary HOME beside it, and a runner for the binary. Like a
// real project it has ast-grep in its node_modules/.bin (the built-in AST rules need it), unless a
// test asks for a project without it.
struct GateRepo {
  enum class AstGrep { installed, absent };
  explicit GateRepo(AstGrep ast_grep = AstGrep::installed);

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

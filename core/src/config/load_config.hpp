#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "rules/packs.hpp"
#include "util/error.hpp"

namespace tidewall::config {

// Reads the TOML configuration at `path` (relative paths are taken from the current working
// directory), checks it, fills in the defaults, makes every path absolute and resolves the rule
// packs. The repository root is the work tree `git rev-parse --show-toplevel` names in the
// configuration directory; without git the root is the configuration directory's parent. The built-in
// AST rules and fixtures are the repository's own `rules/` folders when it has them, else those
// under `engine_root`. git is started with `env`. The errors are plain sentences ("config not found: {path}", "parse
// config {path}: {reason}", the rule-pack errors), printed after "tidewall: ".
[[nodiscard]] util::Result<ResolvedConfig> load_config(std::string_view path, const std::filesystem::path& engine_root,
                                                       const model::Environment& env);

// A configuration read up to its rule packs: everything in `config` but `rules` and
// `uxAstSeverity` is filled in, and `selection` is what resolve_config_rules resolves. Work that
// needs only the paths (the edit hook starts ast-grep on its file) can begin in between; the
// configuration stays where it is when it is completed.
struct PendingConfig {
  ResolvedConfig config;
  rules::RuleSelection selection;
  // Mistakes the file format lets through (an unknown key, checker name or severity word),
  // one sentence each, for the caller to print on every run.
  std::vector<std::string> warnings;
};

// load_config's first step: everything but the rule packs, with the same errors.
[[nodiscard]] util::Result<PendingConfig> read_config(std::string_view path, const std::filesystem::path& engine_root,
                                                      const model::Environment& env);

// load_config's second step: resolves the rule packs into `pending.config`. The errors are the
// rule-pack errors of load_config.
[[nodiscard]] util::Result<void> resolve_config_rules(PendingConfig& pending);

// The steps of load_config after the file is read, which start no process and read no file: the
// text's checks (UTF-8, key depth, TOML, schema), the rule packs and the defaults. `shown` is the
// path named in messages; `find_repo_root` is called once, only when the text passed its checks.
[[nodiscard]] util::Result<ResolvedConfig> config_from_text(std::string_view text, std::string_view shown,
                                                            std::string config_dir,
                                                            const std::function<std::string()>& find_repo_root,
                                                            const std::filesystem::path& engine_root);

// A built-in folder of rules or fixtures (`rel`, such as "rules/baseline/ast"): the repository's
// own copy when it has one, else the installation's under `engine_root`; when neither exists, the
// repository's path, so that messages name the place a project would put it.
std::string builtin_dir(const std::string& repo_root, const std::filesystem::path& engine_root, std::string_view rel);

}  // namespace tidewall::config

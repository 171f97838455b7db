#pragma once

#include <string_view>

namespace tidewall::cli {

// Printed for no arguments, "help", "-h" and "--help", followed by one line feed.
inline constexpr std::string_view kHelpText = R"help(tidewall — anti-slop commit gate

USAGE
  tidewall <command> [flags]

  Gate commands need --config <path> (path to a tidewall config .toml).
  init, stats, install-skills, agent-hooks and --help do not.

COMMANDS
  --staged --config <path> [--tier fast|commit]   gate staged files (the pre-commit path)
  --file <path> --config <path> [--tier fast|commit]   gate a single file
  --self-test --config <path>                    run the rule engine self-test
  stats [--by D] [--since <iso>] [--json] [--config <path>]
                                           show blocked-incident stats; default
                                           prints a rule+model+project dashboard.
                                           --by rule|model|project|severity|engine|category
                                           narrows to one dimension.
  baseline --config <path> [--update|--prune]   manage the ratchet baseline.json
  audit --config <path> [--since-days N] [--until <commit|date>] [--json] [--html <file>]
                                           audit repository health: hotspots, coupling,
                                           ownership, ratchet burn-down, gate health
  init [dir]                               scaffold a tidewall config (default: cwd)
  install-hooks --config <path>                    install the git pre-commit hook
  install-skills [--force]                 install bundled agent skills
  agent-hooks [status|install|reinstall|remove] [--agent <id>]
                                           manage per-agent edit/commit hooks
  --help, -h                               show this help

EXAMPLES
  tidewall stats                           # dashboard: by rule, model, project
  tidewall stats --by model --json         # one dimension as JSON
  tidewall --staged --config tidewall.config.toml
  tidewall init)help";

}  // namespace tidewall::cli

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
                                           audit suppressions/baseline drift
  scan --config <path> [--no-baseline] [--changed-since <ref>] [--format text|json|sarif] [--output <file>]
                                           judge the whole project, or what changed since
                                           <ref>, as a commit would (for CI); exit 1 blocks
  init [dir]                               scaffold a tidewall config (default: cwd)
  install-hooks --config <path>                    install the git pre-commit hook
  install-skills [--force]                 install bundled agent skills
  uninstall [--config <path>] [--purge]    remove the pre-commit block and agent hooks;
                                           --purge also removes .tidewall/
  suppress <file>:<line> --rule <id> --reason "<text>" [--config <path>]
                                           record a false positive in suppressions.json
  agent-hooks [status|install|reinstall|remove] [--agent <id>]
                                           manage per-agent edit/commit hooks
  hook session-start|pre-tool|post-tool --agent <id>
                                           run an agent hook (event JSON on stdin)
  --help, -h                               show this help

EXAMPLES
  tidewall stats                           # dashboard: by rule, model, project
  tidewall stats --by model --json         # one dimension as JSON
  tidewall --staged --config tidewall.config.toml
  tidewall init)help";

}  // namespace tidewall::cli

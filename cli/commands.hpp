#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cli/args.hpp"
#include "config/load_config.hpp"
#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "util/error.hpp"
#include "util/streams.hpp"

namespace tidewall::cli {

// What a command ends with: an exit status, or an error for the entry point to print after
// "tidewall: ".
using Outcome = std::variant<int, util::CoreError>;

// Loads the configuration named by "--config". On failure the message has been written and
// the exit status (2 for a missing path, 1 for a load error) is returned instead.
std::variant<config::ResolvedConfig, int> require_config(const Args& args, util::Streams streams,
                                                         const model::Environment& env);

// require_config in its two steps: the configuration read up to its rule packs
// (config::read_config), which writes the message and gives the exit status require_config would
// on the same failure; then completed in place (config::resolve_config_rules), whose error is left
// to the caller to print (an Outcome's error ends the run as require_config's status 1 would).
std::variant<config::PendingConfig, int> require_pending_config(const Args& args, util::Streams streams,
                                                                const model::Environment& env);
[[nodiscard]] util::Result<void> require_rules(config::PendingConfig& pending, util::Streams streams);

// The engine root made absolute: agents run the hook scripts it holds from any directory.
std::filesystem::path absolute_engine_root(const model::Environment& env);

// Writes one "tidewall: {text}" line: the one place that prefix is added to a message.
void write_message(util::Sink& sink, std::string_view text);

Outcome run_gate_commands(const Args& args, util::Streams streams, const model::Environment& env);
Outcome run_baseline_command(const Args& args, util::Streams streams, const model::Environment& env);
Outcome run_stats_command(const Args& args, util::Streams streams, const model::Environment& env);
Outcome run_install_hooks_command(const Args& args, util::Streams streams, const model::Environment& env);
Outcome run_install_skills_command(const Args& args, util::Streams streams, const model::Environment& env);
Outcome run_init_command(const Args& args, util::Streams streams, const model::Environment& env);
Outcome run_agent_hooks_command(const Args& args, util::Streams streams, const model::Environment& env);
Outcome run_suppress_command(const Args& args, util::Streams streams, const model::Environment& env);
Outcome run_uninstall_command(const Args& args, util::Streams streams, const model::Environment& env);
Outcome run_audit_command(const Args& args, util::Streams streams, const model::Environment& env);
// `hook <kind> --agent <id>`: what the agent hook scripts run, the agent's event on standard input.
Outcome run_hook_command(const Args& args, util::Streams streams, const model::Environment& env);
Outcome run_scan_command(const Args& args, util::Streams streams, const model::Environment& env);

}  // namespace tidewall::cli

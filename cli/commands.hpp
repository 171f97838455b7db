#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "cli/args.hpp"
#include "config/resolved_config.hpp"
#include "util/streams.hpp"

namespace tidewall::cli {

// What a command ends with: an exit status, or an error text for the entry point to print.
using Outcome = std::variant<int, std::string>;

// Loads the configuration named by "--config". On failure the message has been written and
// the exit status (2 for a missing path, 1 for a load error) is returned instead.
std::variant<config::ResolvedConfig, int> require_config(const Args& args, util::Streams streams);

// The engine root made absolute: agents run the hook scripts it holds from any directory.
std::filesystem::path absolute_engine_root();

Outcome run_gate_commands(const Args& args, util::Streams streams, const std::string& home);
Outcome run_baseline_command(const Args& args, util::Streams streams);
Outcome run_stats_command(const Args& args, util::Streams streams, const std::string& home);
Outcome run_install_hooks_command(const Args& args, util::Streams streams);
Outcome run_install_skills_command(const Args& args, util::Streams streams, const std::string& home);
Outcome run_init_command(const Args& args, util::Streams streams, const std::string& home);
Outcome run_agent_hooks_command(const Args& args, util::Streams streams, const std::string& home);
Outcome run_audit_command(const Args& args, util::Streams streams);

}  // namespace tidewall::cli

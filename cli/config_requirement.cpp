/*
 * Loads the configuration named by --config in two steps, which require_config chains: reading the
 * file, then resolving its rule packs. Config warnings from each step go to the error stream with
 * a "⚠ TIDEWALL:" prefix. All other messages get their "tidewall: " prefix from write_message.
 */
#include "cli/commands.hpp"
#include "config/config_warnings.hpp"
#include "config/load_config.hpp"

namespace tidewall::cli {
namespace {

// Printed before anything else the run says, as the gate prints its own warnings.
void write_config_warning(util::Sink& sink, std::string_view text) {
  util::write_line(sink, "⚠ TIDEWALL: " + std::string(text));
}

}  // namespace

void write_message(util::Sink& sink, std::string_view text) {
  util::write_line(sink, "tidewall: " + std::string(text));
}

std::variant<config::PendingConfig, int> require_pending_config(const Args& args, util::Streams streams,
                                                                const model::Environment& env) {
  std::optional<std::string> path = args.value_after("--config");
  if (!path) {
    write_message(streams.err, "--config <path> required — run 'tidewall --help'");
    return 2;
  }
  // The engine root goes to read_config as configured, not made absolute as the hook commands do.
  auto read = config::read_config(*path, env.engineRoot, env);
  if (!read) {
    write_message(streams.err, read.error().text());
    return 1;
  }
  // Warnings are printed only when the read succeeded, in the order read_config gave them.
  for (const std::string& warning : read->warnings) write_config_warning(streams.err, warning);
  return std::move(*read);
}

util::Result<void> require_rules(config::PendingConfig& pending, util::Streams streams) {
  auto resolved = config::resolve_config_rules(pending);
  if (!resolved) return std::unexpected(resolved.error());
  // This check comes after resolution because it inspects the config with its rules filled in.
  if (auto warning = config::nothing_enabled_warning(pending.config)) write_config_warning(streams.err, *warning);
  return {};
}

std::variant<config::ResolvedConfig, int> require_config(const Args& args, util::Streams streams,
                                                         const model::Environment& env) {
  auto read = require_pending_config(args, streams, env);
  if (const int* status = std::get_if<int>(&read)) return *status;
  config::PendingConfig& pending = std::get<config::PendingConfig>(read);
  if (auto rules = require_rules(pending, streams); !rules) {
    write_message(streams.err, rules.error().text());
    return 1;
  }
  // Moving out of the local pending value is fine because nothing reads it afterwards.
  return std::move(pending.config);
}

}  // namespace tidewall::cli

#include "cli/commands.hpp"
#include "config/load_config.hpp"

namespace tidewall::cli {

void write_message(util::Sink& sink, std::string_view text) {
  util::write_line(sink, "tidewall: " + std::string(text));
}

namespace {

// The "--config" value, or the message and status 2 when it is missing.
std::variant<std::string, int> config_path(const Args& args, util::Streams streams) {
  std::optional<std::string> path = args.value_after("--config");
  if (!path) {
    write_message(streams.err, "--config <path> required — run 'tidewall --help'");
    return 2;
  }
  return std::move(*path);
}

}  // namespace

std::variant<config::ResolvedConfig, int> require_config(const Args& args, util::Streams streams,
                                                         const model::Environment& env) {
  auto path = config_path(args, streams);
  if (const int* status = std::get_if<int>(&path)) return *status;
  auto loaded = config::load_config(std::get<std::string>(path), env.engineRoot);
  if (!loaded) {
    write_message(streams.err, loaded.error().text());
    return 1;
  }
  return std::move(*loaded);
}

std::variant<config::PendingConfig, int> require_pending_config(const Args& args, util::Streams streams,
                                                                const model::Environment& env) {
  auto path = config_path(args, streams);
  if (const int* status = std::get_if<int>(&path)) return *status;
  auto read = config::read_config(std::get<std::string>(path), env.engineRoot);
  if (!read) {
    write_message(streams.err, read.error().text());
    return 1;
  }
  return std::move(*read);
}

}  // namespace tidewall::cli

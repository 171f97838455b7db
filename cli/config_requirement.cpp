#include "cli/commands.hpp"
#include "config/load_config.hpp"

namespace tidewall::cli {

void write_message(util::Sink& sink, std::string_view text) {
  util::write_line(sink, "tidewall: " + std::string(text));
}

std::variant<config::ResolvedConfig, int> require_config(const Args& args, util::Streams streams,
                                                         const model::Environment& env) {
  std::optional<std::string> path = args.value_after("--config");
  if (!path) {
    write_message(streams.err, "--config <path> required — run 'tidewall --help'");
    return 2;
  }
  auto loaded = config::load_config(*path, env.engineRoot);
  if (!loaded) {
    write_message(streams.err, loaded.error().text());
    return 1;
  }
  return std::move(*loaded);
}

}  // namespace tidewall::cli

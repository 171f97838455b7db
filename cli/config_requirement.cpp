#include "cli/commands.hpp"
#include "config/load_config.hpp"

namespace tidewall::cli {

std::variant<config::ResolvedConfig, int> require_config(const Args& args, util::Streams streams) {
  std::optional<std::string> path = args.value_after("--config");
  if (!path) {
    util::write_line(streams.err, "tidewall: --config <path> required — run 'tidewall --help'");
    return 2;
  }
  auto loaded = config::load_config(*path);
  if (!loaded) {
    const std::string& text = loaded.error();
    util::write_line(streams.err, text.starts_with("tidewall:") ? text : "tidewall: " + text);
    return 1;
  }
  return std::move(*loaded);
}

}  // namespace tidewall::cli

#include "cli/dispatch.hpp"

#include "cli/help_text.hpp"

namespace tidewall::cli {

Outcome run_command(const std::vector<std::string>& args, util::Streams streams, const std::string&) {
  if (args.empty()) {
    streams.out.write(std::string(kHelpText) + "\n");
    return 0;
  }
  return std::string("tidewall: unknown command — run 'tidewall --help'");
}

}  // namespace tidewall::cli

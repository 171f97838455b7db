#include <filesystem>
#include <system_error>

#include "cli/commands.hpp"
#include "init/run.hpp"
#include "util/text.hpp"

namespace tidewall::cli {

namespace fs = std::filesystem;

Outcome run_init_command(const Args& args, util::Streams streams, const model::Environment& env) {
  std::string project;
  if (std::optional<std::string> dir = args.value_after("init")) {
    project = *dir;
  } else {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    project = ec ? std::string(".") : util::to_lossy_utf8(cwd.string());
  }
  return init::run_init(project, streams, fs::path(env.home), absolute_engine_root(env));
}

}  // namespace tidewall::cli

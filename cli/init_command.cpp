#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "cli/commands.hpp"
#include "git/git.hpp"
#include "init/run.hpp"
#include "util/text.hpp"

namespace tidewall::cli {

namespace fs = std::filesystem;

namespace {

// Run from a folder inside a work tree, init scaffolds the work tree's top: git runs the hook
// there and the hook reads the configuration from there, so one scaffolded below would never be
// used.
std::string project_from_cwd(util::Sink& out, const model::Environment& env) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return ".";
  std::string here = util::to_lossy_utf8(cwd.string());
  auto top = git::show_toplevel(cwd, env);
  if (!top) return here;
  fs::path real_top = fs::canonical(*top, ec);
  if (ec || real_top == fs::canonical(cwd, ec)) return here;
  write_message(out, fmt::format("{} is inside the work tree {} — initialising its top (run `tidewall init <dir>` "
                                 "to scaffold another folder)",
                                 here, *top));
  return *top;
}

}  // namespace

Outcome run_init_command(const Args& args, util::Streams streams, const model::Environment& env) {
  std::string project;
  if (std::optional<std::string> dir = args.value_after("init")) {
    project = *dir;
  } else {
    project = project_from_cwd(streams.out, env);
  }
  return init::run_init(project, streams, fs::path(env.home), absolute_engine_root(env), env);
}

}  // namespace tidewall::cli

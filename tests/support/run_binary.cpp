/*
 * Runs a program under /usr/bin/env -i, which clears the inherited environment before setting the
 * listed variables, then copies its output and exit code into a BinaryRun.
 */
#include "support/run_binary.hpp"

#include "util/process.hpp"

namespace tidewall::testing {

BinaryRun run_program(const std::string& program, const std::vector<std::string>& args, const BinaryEnv& env) {
  util::ProcessRequest request;
  request.argv = {"/usr/bin/env", "-i", "HOME=" + env.home.string(), "PATH=" + env.path, "LC_ALL=C"};
  for (const auto& [key, value] : env.extra) request.argv.push_back(key + "=" + value);
  request.argv.push_back(program);
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = env.cwd;
  BinaryRun run;
  auto result = util::run_process(request);
  // If the process cannot be started, its error text becomes err and status stays -1.
  if (!result) {
    run.err = result.error().text();
    return run;
  }
  run.out = std::move(result->out);
  run.err = std::move(result->err);
  run.status = result->exit_code ? *result->exit_code : -1;
  return run;
}

}  // namespace tidewall::testing

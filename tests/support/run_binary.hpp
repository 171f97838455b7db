#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewall::testing {

struct BinaryRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when a signal ended the program
};

struct BinaryEnv {
  std::filesystem::path home;                         // required: a temporary HOME
  std::filesystem::path cwd;                          // working directory of the run
  std::string path = "/usr/local/bin:/usr/bin:/bin";  // the search path
  std::map<std::string, std::string> extra;           // more variables (TIDEWALL_MODEL, ...)
};

// Runs a program with a clean environment: only HOME, PATH, LC_ALL=C and `extra` are set,
// so no TIDEWALL_* variable of the developer's shell leaks in.
BinaryRun run_program(const std::string& program, const std::vector<std::string>& args, const BinaryEnv& env);

#ifdef TIDEWALL_BIN
inline BinaryRun run_tidewall(const std::vector<std::string>& args, const BinaryEnv& env) {
  return run_program(TIDEWALL_BIN, args, env);
}
#endif

}  // namespace tidewall::testing

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/dispatch.hpp"
#include "util/streams.hpp"
#include "util/text.hpp"

int main(int argc, char** argv) {
  // A closed reader gives EPIPE on write instead of killing the gate silently.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(argc > 0 ? argc - 1 : 0));
  for (int i = 1; i < argc; ++i) args.push_back(tidewall::util::to_lossy_utf8(argv[i]));

  const char* home_env = std::getenv("HOME");
  std::string home = home_env && tidewall::util::is_valid_utf8(home_env) ? std::string(home_env) : std::string("/");

  tidewall::util::FdSink out(1);
  tidewall::util::FdSink err(2);
  tidewall::util::Streams streams{out, err};
  tidewall::cli::Outcome outcome = tidewall::cli::run_command(args, streams, home);
  if (const std::string* text = std::get_if<std::string>(&outcome)) {
    tidewall::util::write_line(err, text->starts_with("tidewall:") ? *text : "tidewall: " + *text);
    return 1;
  }
  return std::get<int>(outcome);
}

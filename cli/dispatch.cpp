#include "cli/dispatch.hpp"

#include <cerrno>
#include <cstring>

#include "cli/help_text.hpp"

namespace tidewall::cli {
namespace {

constexpr std::string_view kVersionLine = "tidewall-rs 0.1.0";

Outcome print_help(util::Sink& out) {
  errno = 0;
  if (!out.write(std::string(kHelpText) + "\n")) {
    // The write's own reason, as the system words it ("Bad file descriptor", "No space left on device").
    return std::string(errno != 0 ? std::strerror(errno) : "write failed");
  }
  return 0;
}

}  // namespace

Outcome run_command(const std::vector<std::string>& arg_list, util::Streams streams, const std::string& home) {
  Args args(arg_list);
  if (args.empty() || args.present("--help") || args.present("-h") || args.first() == "help") {
    return print_help(streams.out);
  }
  if (args.first() == "--version") {
    util::write_line(streams.out, kVersionLine);
    return 0;
  }
  if (args.present("init")) return run_init_command(args, streams, home);
  if (args.present("stats")) return run_stats_command(args, streams, home);
  if (args.present("install-hooks")) return run_install_hooks_command(args, streams);
  if (args.present("agent-hooks")) return run_agent_hooks_command(args, streams, home);
  if (args.present("install-skills")) return run_install_skills_command(args, streams, home);
  if (args.present("audit")) return run_audit_command(args, streams);
  if (!args.present("baseline")) return run_gate_commands(args, streams, home);
  return run_baseline_command(args, streams);
}

}  // namespace tidewall::cli

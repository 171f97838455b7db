/*
 * Turns the process arguments into one command's outcome. run_command converts each argument to
 * text with invalid UTF-8 replaced and keeps the received bytes beside it in Args. It then tests
 * help, version and `hook` first, then the other command words in a fixed order, then `scan`.
 * Anything left goes to the gate commands, or to baseline when that word is present. Help printing
 * reports a failed write with the system's reason.
 */
#include "cli/dispatch.hpp"

#include <cerrno>
#include <cstring>

#include "cli/help_text.hpp"
#include "cli/version.hpp"
#include "util/text.hpp"

namespace tidewall::cli {
namespace {

constexpr std::string_view kVersionLine = "tidewall-rs " TIDEWALL_VERSION;

Outcome print_help(util::Sink& out) {
  // Cleared first so that a value left by an earlier call is never reported as this write's
  // reason. If the write fails without setting errno, the text "write failed" is used instead.
  errno = 0;
  if (!util::write_line(out, kHelpText)) {
    // The write's own reason, as the system words it ("Bad file descriptor", "No space left on device").
    return util::CoreError::plain(errno != 0 ? std::strerror(errno) : "write failed");
  }
  return 0;
}

}  // namespace

Outcome run_command(const std::vector<std::string>& raw_args, util::Streams streams, const model::Environment& env) {
  std::vector<std::string> arg_list;
  arg_list.reserve(raw_args.size());
  for (const std::string& arg : raw_args) arg_list.push_back(util::to_lossy_utf8(arg));
  Args args(arg_list, raw_args);
  // Help is tested before any command, so "--help" or "-h" anywhere wins, and an empty argument
  // list prints help too.
  if (args.empty() || args.present("--help") || args.present("-h") || args.first() == "help") {
    return print_help(streams.out);
  }
  if (args.first() == "--version") {
    // The write's result is ignored, so the version path exits 0 even when the write fails, unlike
    // help.
    util::write_line(streams.out, kVersionLine);
    return 0;
  }
  if (args.first() == "hook") return run_hook_command(args, streams, env);
  // The order of these tests decides which command runs when several command words appear.
  if (args.present("init")) return run_init_command(args, streams, env);
  if (args.present("stats")) return run_stats_command(args, streams, env);
  if (args.present("install-hooks")) return run_install_hooks_command(args, streams, env);
  if (args.present("agent-hooks")) return run_agent_hooks_command(args, streams, env);
  if (args.present("install-skills")) return run_install_skills_command(args, streams, env);
  if (args.present("suppress")) return run_suppress_command(args, streams, env);
  if (args.present("uninstall")) return run_uninstall_command(args, streams, env);
  if (args.present("audit")) return run_audit_command(args, streams, env);
  if (args.first() == "scan") return run_scan_command(args, streams, env);
  // A run with none of the command words goes to the gate commands, which report an unknown
  // command themselves.
  if (!args.present("baseline")) return run_gate_commands(args, streams, env);
  return run_baseline_command(args, streams, env);
}

}  // namespace tidewall::cli

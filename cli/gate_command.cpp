#include <exception>

#include "cli/commands.hpp"
#include "gate/pipeline.hpp"
#include "gate/report.hpp"
#include "selftest/selftest.hpp"
#include "stats/record.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::cli {
namespace {

// Recording never changes the gate's outcome: a log it cannot write is one warning line, and any
// fault inside it becomes one notice line.
void record_guarded(const model::Violations& blocking, const config::ResolvedConfig& config,
                    const model::Environment& env, util::Sink& err) {
  std::string detail;
  try {
    for (const std::string& warning : stats::record_incidents(blocking, config, env, util::now_millis())) {
      gate::print_warning(err, warning);
    }
    return;
  } catch (const std::exception& e) {
    detail = e.what();
  } catch (...) {
    detail = "unknown error";
  }
  if (detail.empty()) detail = "unknown error";
  util::write_line(err, "⚠ TIDEWALL: stats record failed (" + detail + ") — ignored");
}

}  // namespace

Outcome run_gate_commands(const Args& args, util::Streams streams, const model::Environment& env) {
  // The commit hook's git process starts first and works while the configuration loads.
  std::optional<git::PendingStagedChange> early = [&]() -> std::optional<git::PendingStagedChange> {
    std::optional<std::string> path = args.value_after("--config");
    if (!args.present("--staged") || args.present("--self-test") || !path) return std::nullopt;
    return gate::start_staged_change_early(*path);
  }();
  auto loaded = require_config(args, streams, env);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  const config::ResolvedConfig& config = std::get<config::ResolvedConfig>(loaded);

  if (args.present("--self-test")) return selftest::run_self_test(config, env, streams.err);

  std::optional<model::Tier> tier;
  if (std::optional<std::string> value = args.value_after("--tier")) {
    if (*value == "fast") {
      tier = model::Tier::fast;
    } else if (*value == "commit") {
      tier = model::Tier::commit;
    } else {
      write_message(streams.err, "--tier must be fast|commit");
      return 2;
    }
  }

  if (args.present("--staged")) {
    gate::GateResult result =
        gate::run_gate(config, env, model::ScanScope::staged, tier, std::nullopt, streams.err, std::move(early));
    if (result.blocked == 1) record_guarded(result.violations, config, env, streams.err);
    return static_cast<int>(result.blocked);
  }
  if (std::optional<std::string> file = args.raw_value_after("--file")) {
    gate::GateResult result = gate::run_gate(config, env, model::ScanScope::file, tier, file, streams.err);
    return static_cast<int>(result.blocked);
  }
  write_message(streams.err, "unknown command — run 'tidewall --help'");
  return 2;
}

}  // namespace tidewall::cli

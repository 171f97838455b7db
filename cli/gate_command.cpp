#include <fmt/format.h>

#include <exception>
#include <optional>
#include <variant>

#include "cli/commands.hpp"
#include "config/config_warnings.hpp"
#include "config/load_config.hpp"
#include "gate/pipeline.hpp"
#include "gate/report.hpp"
#include "git/discover.hpp"
#include "selftest/selftest.hpp"
#include "stats/record.hpp"
#include "util/fs.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::cli {
namespace {

// Recording never changes the gate's outcome: a log it cannot write is one warning line. The catch
// is a last resort: the commit has already been judged, and a fault of the recorder (memory, a
// library that throws) must not turn a passing or blocked commit into a crash; it becomes one
// notice line.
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

// The gate judges the repository it was run for. A configuration folder linked into another work
// tree (a `.tidewall` shared between checkouts) would have it judge that tree's staged files and
// pass in silence; it is named, and the paths taken from the root follow the repository the
// folder is named in. The files kept beside the configuration stay where they are.
void gate_repository_as_named(config::ResolvedConfig& config, const model::Environment& env, util::Sink& err) {
  std::optional<std::string> named = git::work_tree_as_named(config.configDir, config.repoRoot, env);
  if (!named) return;
  gate::print_warning(err, fmt::format("configuration folder {} lies in another work tree ({}); gating {}",
                                       config.configDir, config.repoRoot, *named));
  auto rebase = [&](std::vector<std::string>& dirs, std::initializer_list<std::string_view> builtins) {
    for (std::string& dir : dirs) {
      for (std::string_view rel : builtins) {
        if (dir == config::builtin_dir(config.repoRoot, env.engineRoot, rel)) {
          dir = config::builtin_dir(*named, env.engineRoot, rel);
          break;
        }
      }
    }
  };
  rebase(config.astRuleDirs, {"rules/baseline/ast", "rules/ux/ast"});
  rebase(config.fixturesDirs, {"rules/baseline/fixtures"});
  config.repoRoot = *named;
  config.rootDirs.clear();
  for (const std::string& root : config.roots) config.rootDirs.push_back(util::join_path(config.repoRoot, root));
}

// The tier named by "--tier": absent without one, an error for another word.
util::Result<std::optional<model::Tier>> requested_tier(const Args& args) {
  std::optional<std::string> value = args.value_after("--tier");
  if (!value) return std::nullopt;
  if (*value == "fast") return model::Tier::fast;
  if (*value == "commit") return model::Tier::commit;
  return std::unexpected(util::CoreError::plain("--tier must be fast|commit"));
}

// The edit hook: ast-grep starts on the file once the configuration's paths are known, and works
// while the rule packs resolve and the regex rules run.
Outcome run_file_gate(const Args& args, util::Streams streams, const model::Environment& env,
                      std::optional<model::Tier> tier, const std::string& file) {
  auto loaded = require_pending_config(args, streams, env);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  config::PendingConfig& pending = std::get<config::PendingConfig>(loaded);
  gate_repository_as_named(pending.config, env, streams.err);
  gate::EarlyStart early;
  early.fileScope.emplace(gate::start_file_scope(pending.config, env, file));
  if (auto rules = require_rules(pending, streams); !rules) return rules.error();
  gate::GateOutcome outcome = gate::run_gate(pending.config, env, model::ScanScope::file, tier, file,
                                             env.liveStatus ? &streams.err : nullptr, std::move(early));
  gate::print_outcome(streams.err, outcome, env.noColor ? gate::Colour::off : gate::Colour::on);
  return outcome.blocking.empty() ? 0 : 1;
}

}  // namespace

Outcome run_gate_commands(const Args& args, util::Streams streams, const model::Environment& env) {
  bool self_test = args.present("--self-test");
  bool staged = args.present("--staged");
  auto tier = requested_tier(args);
  if (!self_test && !staged && tier) {
    if (std::optional<std::string> file = args.raw_value_after("--file")) {
      return run_file_gate(args, streams, env, *tier, *file);
    }
  }

  // The commit hook's git process starts first and works while the configuration loads.
  gate::EarlyStart early{[&]() -> std::optional<git::PendingStagedChange> {
                           std::optional<std::string> path = args.value_after("--config");
                           if (!staged || self_test || !path) return std::nullopt;
                           return gate::start_staged_change_early(*path, env);
                         }(),
                         std::nullopt};
  auto loaded = require_config(args, streams, env);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  config::ResolvedConfig& config = std::get<config::ResolvedConfig>(loaded);

  if (self_test) {
    // A self-test of nothing would pass and prove nothing.
    if (config::nothing_enabled_warning(config)) {
      write_message(streams.err,
                    "self-test FAILED: nothing to test — the configuration enables no rule pack and no checker");
      return 1;
    }
    return selftest::run_self_test(config, env, streams.err);
  }
  if (!tier) {
    write_message(streams.err, tier.error().text());
    return 2;
  }
  if (staged) {
    gate_repository_as_named(config, env, streams.err);
    gate::GateOutcome outcome = gate::run_gate(config, env, model::ScanScope::staged, *tier, std::nullopt,
                                               env.liveStatus ? &streams.err : nullptr, std::move(early));
    gate::print_outcome(streams.err, outcome, env.noColor ? gate::Colour::off : gate::Colour::on);
    if (outcome.blocking.empty()) return 0;
    record_guarded(outcome.blocking, config, env, streams.err);
    return 1;
  }
  write_message(streams.err, "unknown command — run 'tidewall --help'");
  return 2;
}

}  // namespace tidewall::cli

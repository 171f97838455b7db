/*
 * Runs the baseline command, which writes baseline.json from a full violation scan. It makes a
 * first snapshot, a re-snapshot under --update, or, under --prune, a rewrite through
 * ratchet::prune_entries against current violations. An existing baseline without --update is
 * refused with status 2. --prune together with --update runs the update instead. Scan warnings go
 * to the error stream before anything is written.
 */
#include <fmt/format.h>

#include <set>

#include "cli/commands.hpp"
#include "gate/pipeline.hpp"
#include "gate/report.hpp"
#include "ratchet/baseline.hpp"
#include "util/fs.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::cli {
namespace {

// Any count other than 1, including 0, takes the plural.
std::string_view entry_word(size_t n) { return n == 1 ? "entry" : "entries"; }

Outcome prune(const config::ResolvedConfig& config, const model::Environment& env, util::Streams streams) {
  auto loaded = ratchet::load_baseline(config.baselinePath);
  // Both a load error and a load that yields no baseline refuse pruning with status 2, so nothing
  // is written.
  if (!loaded || !*loaded) {
    write_message(streams.err, "no valid baseline to prune");
    return 2;
  }
  gate::FullScan scan = gate::collect_violations(config, env);
  gate::print_warnings(streams.err, scan.warnings);
  ratchet::PruneResult pruned = ratchet::prune_entries(**loaded, scan.violations);
  auto written = ratchet::write_baseline(config.baselinePath, pruned.kept, util::now_time_stamp());
  if (!written) return written.error();
  write_message(streams.out, fmt::format("baseline pruned — {} resolved {} removed, {} kept", pruned.removed,
                                         entry_word(pruned.removed), pruned.kept.size()));
  return 0;
}

Outcome snapshot(const config::ResolvedConfig& config, const model::Environment& env, bool existed,
                 util::Streams streams) {
  // The keys of the baseline before this run, used only to report what the new snapshot absorbed
  // and resolved.
  std::set<std::string> prior;
  if (existed) {
    // A baseline that cannot be read counts as an empty prior set.
    auto loaded = ratchet::load_baseline(config.baselinePath);
    if (loaded && *loaded) {
      for (const auto& [key, entry] : **loaded) prior.insert(key);
    }
  }
  gate::FullScan scan = gate::collect_violations(config, env);
  gate::print_warnings(streams.err, scan.warnings);
  ratchet::BaselineEntries entries = ratchet::build_entries(scan.violations);
  auto written = ratchet::write_baseline(config.baselinePath, entries, util::now_time_stamp());
  if (!written) return written.error();
  // The count reported by write_baseline is the one shown in both messages.
  size_t n = *written;
  if (!existed) {
    write_message(streams.out, fmt::format("baseline written — {} {} → {}", n, entry_word(n), config.baselinePath));
    return 0;
  }
  // When the old baseline was unreadable, the prior set is empty, so the comparison runs against
  // no keys.
  ratchet::UpdateComparison cmp = ratchet::compare_update(prior, scan.violations);
  std::string suffix = cmp.summary.empty() ? "" : " — absorbed: " + cmp.summary;
  write_message(streams.out, fmt::format("baseline updated — {} entries (+{} newly absorbed, −{} resolved){}", n,
                                         cmp.absorbed, cmp.resolved, suffix));
  if (cmp.absorbed > 0) {
    write_message(streams.out,
                  "⚠ newly absorbed entries are violations being LEGITIMIZED — review before committing baseline.json");
  }
  return 0;
}

}  // namespace

Outcome run_baseline_command(const Args& args, util::Streams streams, const model::Environment& env) {
  auto loaded = require_config(args, streams, env);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  const config::ResolvedConfig& config = std::get<config::ResolvedConfig>(loaded);

  bool update = args.present("--update");
  // --prune is taken only without --update; with both, the full re-snapshot wins.
  if (args.present("--prune") && !update) return prune(config, env, streams);

  bool exists = util::path_exists(config.baselinePath);
  if (exists && !update) {
    write_message(streams.err,
                  "baseline.json exists — use `baseline --update` to re-snapshot (this re-absorbs ALL current "
                  "violations) or `baseline --prune` to drop resolved entries");
    return 2;
  }
  return snapshot(config, env, exists, streams);
}

}  // namespace tidewall::cli

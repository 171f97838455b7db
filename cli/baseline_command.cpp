#include <fmt/format.h>

#include <set>

#include "cli/commands.hpp"
#include "gate/pipeline.hpp"
#include "ratchet/baseline.hpp"
#include "util/fs.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::cli {
namespace {

std::string_view entry_word(size_t n) { return n == 1 ? "entry" : "entries"; }

Outcome prune(const config::ResolvedConfig& config, util::Streams streams) {
  ratchet::BaselineSet loaded = ratchet::load_baseline(config.baselinePath);
  if (loaded.error || loaded.missing) {
    util::write_line(streams.err, "tidewall: no valid baseline to prune");
    return 2;
  }
  model::Violations current = gate::collect_violations(config, streams.err);
  ratchet::PruneResult pruned = ratchet::prune_entries(loaded.entries, current);
  auto written = ratchet::write_baseline(config.baselinePath, pruned.kept, util::now_time_stamp());
  if (!written) return written.error();
  util::write_line(streams.out, fmt::format("tidewall: baseline pruned — {} resolved {} removed, {} kept",
                                            pruned.removed, entry_word(pruned.removed), pruned.kept.size()));
  return 0;
}

Outcome snapshot(const config::ResolvedConfig& config, bool existed, util::Streams streams) {
  std::set<std::string> prior;
  if (existed) {
    ratchet::BaselineSet loaded = ratchet::load_baseline(config.baselinePath);
    if (!loaded.error) {
      for (const auto& [key, entry] : loaded.entries) prior.insert(key);
    }
  }
  model::Violations current = gate::collect_violations(config, streams.err);
  ratchet::BaselineEntries entries = ratchet::build_entries(current);
  auto written = ratchet::write_baseline(config.baselinePath, entries, util::now_time_stamp());
  if (!written) return written.error();
  size_t n = *written;
  if (!existed) {
    util::write_line(streams.out,
                     fmt::format("tidewall: baseline written — {} {} → {}", n, entry_word(n), config.baselinePath));
    return 0;
  }
  ratchet::UpdateComparison cmp = ratchet::compare_update(prior, current);
  std::string suffix = cmp.summary.empty() ? "" : " — absorbed: " + cmp.summary;
  util::write_line(streams.out,
                   fmt::format("tidewall: baseline updated — {} entries (+{} newly absorbed, −{} resolved){}", n,
                               cmp.absorbed, cmp.resolved, suffix));
  if (cmp.absorbed > 0) {
    util::write_line(streams.out,
                     "tidewall: ⚠ newly absorbed entries are violations being LEGITIMIZED — review before committing "
                     "baseline.json");
  }
  return 0;
}

}  // namespace

Outcome run_baseline_command(const Args& args, util::Streams streams) {
  auto loaded = require_config(args, streams);
  if (const int* status = std::get_if<int>(&loaded)) return *status;
  const config::ResolvedConfig& config = std::get<config::ResolvedConfig>(loaded);

  bool update = args.present("--update");
  if (args.present("--prune") && !update) return prune(config, streams);

  bool exists = util::path_exists(config.baselinePath);
  if (exists && !update) {
    util::write_line(streams.err,
                     "tidewall: baseline.json exists — use `baseline --update` to re-snapshot (this re-absorbs ALL "
                     "current violations) or `baseline --prune` to drop resolved entries");
    return 2;
  }
  return snapshot(config, exists, streams);
}

}  // namespace tidewall::cli

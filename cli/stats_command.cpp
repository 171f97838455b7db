/*
 * Shows statistics on blocked incidents from the incident log. The log lies beside the loaded
 * configuration when `--config` is given, otherwise in the home folder's `.tidewall`. The rows are
 * read once, then either grouped by one `--by` dimension or summarised as the dashboard. Either
 * view can be limited by `--since` and rendered as text or JSON.
 */
#include <algorithm>

#include "cli/commands.hpp"
#include "config/load_config.hpp"
#include "stats/dashboard.hpp"
#include "stats/record.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::cli {
namespace {

std::string dimension_list() {
  std::vector<std::string> names(stats::kDimensions.begin(), stats::kDimensions.end());
  return util::join(names, "|");
}

}  // namespace

Outcome run_stats_command(const Args& args, util::Streams streams, const model::Environment& env) {
  // Presence is tested apart from the value, so "--by" with no value is a usage error rather than
  // a silent fall back to the dashboard.
  bool by_present = args.present("--by");
  std::optional<std::string> by = args.value_after("--by");
  std::optional<std::string> since = args.value_after("--since");
  bool json = args.present("--json");

  std::string log_path;
  if (std::optional<std::string> config_path = args.value_after("--config")) {
    auto loaded = config::load_config(*config_path, env.engineRoot, env);
    // A configuration that fails to load ends the command before any log is read.
    if (!loaded) return loaded.error();
    log_path = util::join_path(loaded->configDir, stats::kIncidentLogName);
  } else {
    log_path = util::join_path(util::join_path(env.home, ".tidewall"), stats::kIncidentLogName);
  }
  std::vector<stats::Row> rows = stats::read_incident_log(log_path);

  if (by_present) {
    bool known = by && std::find(stats::kDimensions.begin(), stats::kDimensions.end(), *by) != stats::kDimensions.end();
    if (!known) {
      write_message(streams.err, "--by must be " + dimension_list());
      return 2;
    }
    // `--since` is passed on unparsed, and any error it causes becomes the outcome.
    auto view = stats::aggregate(rows, *by, since);
    if (!view) return view.error();
    util::write_line(streams.out, stats::render_aggregate(*view, json));
    return 0;
  }
  auto view = stats::dashboard(rows, since);
  if (!view) return view.error();
  util::write_line(streams.out, stats::render_dashboard(*view, json));
  return 0;
}

}  // namespace tidewall::cli

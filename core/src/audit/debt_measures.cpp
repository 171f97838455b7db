/*
 * Builds three audit sections: ratchet progress with its burn-down, exemptions with checker
 * health, and gate effectiveness. Each measure reads the AuditContext and files under the
 * repository or configuration directory, and returns either a section whose text lines are
 * mirrored by a JSON data object, or a notice when its input is absent. burn_down, ratchet_lines
 * and checker_failures are shared between measure_ratchet and measure_exemptions and are also
 * callable on their own.
 */
#include "audit/debt_measures.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "checkers/cache_dir.hpp"
#include "checkers/health.hpp"
#include "gate/pipeline.hpp"
#include "gate/report.hpp"
#include "gate/suppressions.hpp"
#include "ratchet/baseline.hpp"
#include "stats/dashboard.hpp"
#include "stats/record.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::audit {
namespace {

constexpr std::string_view kRatchetTitle = "Ratchet progress + burn-down";
constexpr std::string_view kNoBaseline = "ratchet progress skipped (no valid baseline.json)";
constexpr std::string_view kExemptionsTitle = "Exemptions & checker health";
constexpr std::string_view kGateTitle = "Gate effectiveness";
constexpr std::string_view kNoStats = "gate effectiveness skipped (no stats.jsonl)";
// Commit times are in milliseconds, so a time difference divided by this gives days.
constexpr double kMillisPerDay = 86'400'000.0;
// Only the first groups are listed; the incident total still counts all of them.
constexpr size_t kMaxRuleLines = 10;

// The trimmed-line hashes of a file a suppression names; nothing when the file is gone or is
// not UTF-8 text.
using LineHashes = std::optional<std::unordered_set<std::string>>;

// The path is relative to the repository root.
LineHashes line_hashes(const std::string& repo_root, const std::string& file) {
  auto text = util::read_file_text(util::join_path(repo_root, file));
  if (!text || !util::is_valid_utf8(*text)) return std::nullopt;
  std::unordered_set<std::string> hashes;
  // Every piece between line feeds counts, the empty one after a final line feed too, so an
  // entry for a blank line stays active.
  for (std::string_view piece : util::split_lines_keep_cr(*text)) hashes.insert(gate::suppression_line_hash(piece));
  return hashes;
}

// Each named file is read and hashed once, however many entries name it; an entry is stale when
// its file is gone or not UTF-8, or when no line of it hashes to the entry's lineHash. Duplicate
// entries are each counted.
size_t stale_suppressions(const std::string& repo_root, const std::vector<gate::SuppressionEntry>& entries) {
  std::unordered_map<std::string, LineHashes> by_file;
  size_t stale = 0;
  for (const gate::SuppressionEntry& entry : entries) {
    auto it = by_file.find(entry.file);
    if (it == by_file.end()) it = by_file.emplace(entry.file, line_hashes(repo_root, entry.file)).first;
    if (!it->second || !it->second->contains(entry.lineHash)) ++stale;
  }
  return stale;
}

// Whether some line of the log is JSON at all: a log of foreign JSON still earns a section
// (with no lines), while a log of nothing readable is a skipped measure.
bool any_json_line(const std::string& path) {
  auto text = util::read_file_text(path);
  if (!text) return false;
  for (std::string_view line : util::split_lines_keep_cr(*text)) {
    // Blank lines are skipped; a line counts when it parses as JSON even if read_incident_log drew
    // no row from it.
    if (!util::trim(line).empty() && util::parse_json(line)) return true;
  }
  return false;
}

// The checkers that failed at least twice in a row (the gate's "CHECKER OFF"), in name order.
std::vector<std::pair<std::string, uint64_t>> failing_checkers(const checkers::HealthFile& health) {
  std::vector<std::pair<std::string, uint64_t>> off;
  for (const auto& [name, entry] : health.checkers) {
    if (entry.consecutiveFailures >= checkers::kCheckerOffFailures) off.emplace_back(name, entry.consecutiveFailures);
  }
  return off;
}

}  // namespace

BurnDown burn_down(const std::vector<BaselineSnapshot>& history) {
  // front and back need a non-empty history; the callers here call only with two or more versions.
  const BaselineSnapshot& oldest = history.front();
  const BaselineSnapshot& newest = history.back();
  // A missing or unreadable commit time counts as 0 (the epoch). Example: 120 entries, then 90
  // entries 30 days later gives reduction 30 and rate 1.0.
  double span = (parse_commit_time(newest.committed).value_or(0) - parse_commit_time(oldest.committed).value_or(0)) /
                kMillisPerDay;
  int64_t reduction = static_cast<int64_t>(oldest.entries) - static_cast<int64_t>(newest.entries);
  BurnDown result;
  // Versions committed at the same time, or a newest one dated earlier, give rate 0 rather than a
  // division by zero or a negative span.
  result.rate = span > 0 ? static_cast<double>(reduction) / span : 0.0;
  // An ETA is given only when the baseline shrank and entries remain: in the example, round(90 /
  // 1.0) = 90 days. A grown baseline has a negative rate and no ETA.
  if (reduction >= 1 && newest.entries != 0 && result.rate > 0) {
    result.etaDays = std::round(static_cast<double>(newest.entries) / result.rate);
  }
  return result;
}

std::string burn_down_line(const std::vector<BaselineSnapshot>& history) {
  BurnDown b = burn_down(history);
  std::string eta = b.etaDays ? fmt::format("~{:.0f} days", *b.etaDays) : "n/a";
  // With the example this prints "burn-down: 1.00 entries/day  ETA ~90 days".
  return fmt::format("burn-down: {:.2f} entries/day  ETA {}", b.rate, eta);
}

std::vector<std::string> ratchet_lines(size_t baseline_entries, size_t current,
                                       const std::vector<BaselineSnapshot>& history) {
  std::vector<std::string> lines = {
      fmt::format("baseline entries: {}", baseline_entries),
      fmt::format("current violations (filtered): {}", current),
  };
  // Only the sizes are compared; equal sizes add neither line, even when different fingerprints
  // came and went.
  if (current > baseline_entries) {
    lines.push_back(fmt::format("regression: +{} since baseline snapshot", current - baseline_entries));
  } else if (current < baseline_entries) {
    lines.push_back(fmt::format("net progress: {} resolved since baseline snapshot", baseline_entries - current));
  }
  if (history.size() >= 2) lines.push_back(burn_down_line(history));
  return lines;
}

std::vector<std::pair<std::string, uint64_t>> checker_failures(const std::string& health_text) {
  std::optional<checkers::HealthFile> health = checkers::parse_health(health_text);
  // A text parse_health refuses gives an empty list, as the gate then starts from an empty health
  // file.
  return health ? failing_checkers(*health) : std::vector<std::pair<std::string, uint64_t>>{};
}

// The failing checkers of the configuration's cache, read as the gate reads the file; none when
// the cache cannot be made or the file read.
static std::vector<std::pair<std::string, uint64_t>> checkers_off(const std::string& config_dir) {
  // When the cache directory cannot be had, no checker is reported as off.
  auto cache = checkers::ensure_cache_dir(config_dir);
  if (!cache) return {};
  return failing_checkers(checkers::read_health(*cache / checkers::kHealthFileName));
}

std::vector<std::string> checker_off_lines(const std::string& health_text) {
  std::vector<std::string> lines;
  for (const auto& [name, failures] : checker_failures(health_text)) {
    lines.push_back(fmt::format("CHECKER OFF: {} ({} consecutive infra failures)", name, failures));
  }
  return lines;
}

util::Result<MeasureResult> measure_ratchet(const AuditContext& context) {
  const config::ResolvedConfig& config = context.config;
  // Three outcomes: an error for a malformed file (notice with its detail), an empty value for no
  // baseline (kNoBaseline), or the entries.
  auto loaded = ratchet::load_baseline(config.baselinePath);
  if (!loaded) {
    return notice_only(fmt::format("ratchet progress skipped (baseline malformed: {})", loaded.error().detail));
  }
  if (!*loaded) return notice_only(std::string(kNoBaseline));
  const ratchet::BaselineEntries& baseline = **loaded;

  // A window that ends at the tip was read from HEAD, where the baseline's own walk starts.
  bool at_tip = !context.window.end.seconds && context.window.end.revision == "HEAD";
  // The text report needs only the two ends for its burn-down line, so it reads the ends only; the
  // full report reads every version, oldest first.
  std::vector<BaselineSnapshot> history =
      baseline_history(config.repoRoot, config.baselinePath, context.env, at_tip ? &context.history : nullptr,
                       context.detail == Detail::text ? Versions::ends : Versions::all);
  // The gate's full scan; its warnings go to the error stream, not into the report. Violations
  // are compared as the ratchet compares them: one fingerprint stands for all its repeats, so a
  // baseline written a moment ago shows no regression.
  gate::FullScan scan = gate::collect_violations(config, context.env);
  gate::print_warnings(context.err, scan.warnings);
  // Entries are keyed by fingerprint. Example: baseline {a, b, c} and current {b, c, d} give new 1
  // and resolved 1, while the sizes stay equal and the text shows no change.
  ratchet::BaselineEntries current = ratchet::build_entries(scan.violations);
  size_t added = 0;
  for (const auto& entry : current) added += baseline.contains(entry.first) ? 0 : 1;
  size_t resolved = 0;
  for (const auto& entry : baseline) resolved += current.contains(entry.first) ? 0 : 1;

  nlohmann::ordered_json data;
  data["baselineEntries"] = baseline.size();
  data["current"] = current.size();
  data["new"] = added;
  data["resolved"] = resolved;
  nlohmann::ordered_json versions = nlohmann::ordered_json::array();
  // One record per version read, in history order; with Versions::ends there are at most two.
  for (const BaselineSnapshot& snapshot : history) {
    nlohmann::ordered_json version;
    version["commit"] = snapshot.hash;
    version["committed"] = snapshot.committed;
    version["entries"] = snapshot.entries;
    versions.push_back(std::move(version));
  }
  data["history"] = std::move(versions);
  // burnDown is null with fewer than two versions, and etaDays is null when burn_down gave no ETA.
  if (history.size() >= 2) {
    BurnDown b = burn_down(history);
    data["burnDown"] = {{"ratePerDay", b.rate},
                        {"etaDays", b.etaDays ? nlohmann::ordered_json(*b.etaDays) : nlohmann::ordered_json(nullptr)}};
  } else {
    data["burnDown"] = nullptr;
  }
  return section_only(std::string(kRatchetTitle), ratchet_lines(baseline.size(), current.size(), history),
                      std::move(data));
}

util::Result<MeasureResult> measure_exemptions(const AuditContext& context) {
  const config::ResolvedConfig& config = context.config;
  std::vector<std::string> lines;
  nlohmann::ordered_json data;
  auto suppressions = gate::read_suppressions(config.suppressionsPath);
  // A malformed suppressions file still yields the section, with the error and null counts,
  // instead of failing the audit or becoming a notice.
  if (!suppressions) {
    lines.push_back(fmt::format("suppressions.json malformed: {}", suppressions.error().detail));
    data["suppressionsError"] = suppressions.error().detail;
    data["activeSuppressions"] = nullptr;
    data["staleSuppressions"] = nullptr;
  } else {
    lines.push_back(fmt::format("active suppressions: {}", suppressions->size()));
    // A dry run: the file is only read, never rewritten.
    size_t stale = stale_suppressions(config.repoRoot, *suppressions);
    if (stale > 0) lines.push_back(fmt::format("stale suppressions (dry-run): {}", stale));
    data["suppressionsError"] = nullptr;
    data["activeSuppressions"] = suppressions->size();
    data["staleSuppressions"] = stale;
  }
  // The ids keep the order config.astDisable iterates in; an empty set adds no line but still an
  // empty array.
  std::vector<std::string> ids(config.astDisable.begin(), config.astDisable.end());
  if (!ids.empty()) lines.push_back(fmt::format("astDisable exemptions: {} — still justified?", util::join(ids, ", ")));
  data["astDisable"] = ids;
  nlohmann::ordered_json off = nlohmann::ordered_json::array();
  // Same wording as checker_off_lines, but the health file is read from the configuration's cache
  // on disk.
  for (const auto& [name, failures] : checkers_off(config.configDir)) {
    lines.push_back(fmt::format("CHECKER OFF: {} ({} consecutive infra failures)", name, failures));
    off.push_back({{"checker", name}, {"consecutiveFailures", failures}});
  }
  data["checkersOff"] = std::move(off);
  return section_only(std::string(kExemptionsTitle), std::move(lines), std::move(data));
}

util::Result<MeasureResult> measure_gate_effectiveness(const AuditContext& context) {
  std::string path = util::join_path(context.config.configDir, stats::kIncidentLogName);
  std::vector<stats::Row> rows = stats::read_incident_log(path);
  // A notice only when no row was read and no line is JSON; a log of other JSON gives a section
  // with no lines.
  if (rows.empty() && !any_json_line(path)) return notice_only(std::string(kNoStats));

  // Rows are grouped by their "rule" field; an aggregation error is returned and so fails the
  // whole audit.
  auto view = stats::aggregate(rows, "rule", std::nullopt);
  if (!view) return std::unexpected(view.error());
  std::vector<std::string> lines;
  nlohmann::ordered_json rules = nlohmann::ordered_json::array();
  // With no incidents the section has no lines, and data holds incidents 0 and an empty rules
  // array.
  if (view->total != 0) {
    lines.push_back(fmt::format("{} incident(s) stopped (gate effectiveness)", view->total));
    // Groups are taken in the order aggregate returns them, at most kMaxRuleLines, and the data's
    // rules carry the same cap.
    for (size_t i = 0; i < view->groups.size() && i < kMaxRuleLines; ++i) {
      lines.push_back(fmt::format("  {}: {}", view->groups[i].key, view->groups[i].count));
      rules.push_back({{"rule", view->groups[i].key}, {"count", view->groups[i].count}});
    }
  }
  nlohmann::ordered_json data;
  data["incidents"] = view->total;
  data["rules"] = std::move(rules);
  return section_only(std::string(kGateTitle), std::move(lines), std::move(data));
}

}  // namespace tidewall::audit

/*
 * Builds the hotspots section: changed files ranked by churn times lines times functions over the
 * window, with recent acceleration, missing tests and growth since the window's start.
 * measure_hotspots counts churn over the whole window and its last thirty days, ranks every
 * changed non-test text with rank_hotspots, keeps up to kMaxMapFiles for the map data and up to
 * kMaxHotspots for the lines, then reads those files at the window-start commit to work out their
 * growth. contents_at tries one batched git read before falling back to one git show per file.
 */
#include "audit/hotspots.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "audit/measures.hpp"
#include "git/git.hpp"

namespace tidewall::audit {
namespace {

constexpr std::string_view kHotspotsTitle = "Hotspots (churn x size)";
constexpr std::string_view kNoHotspotHistory = "hotspots skipped (no git history)";
// Recent churn is counted over the window's last thirty days, whatever the window's length.
constexpr uint32_t kRecentDays = 30;

uint32_t churn_of(const ChurnMap& churn, const std::string& path) {
  auto it = churn.find(path);
  return it == churn.end() ? 0 : it->second;
}

nlohmann::ordered_json hotspot_data(const Hotspot& h) {
  nlohmann::ordered_json item;
  item["path"] = h.path;
  item["churn"] = h.churn;
  item["churn30"] = h.churn30;
  item["loc"] = h.loc;
  item["functions"] = h.fns;
  // The score is rounded to a whole number for the JSON; growth is null when it is not known.
  item["score"] = static_cast<uint64_t>(std::round(h.score));
  item["accel"] = h.accel;
  item["untested"] = h.untested;
  item["growth"] = h.growth ? nlohmann::ordered_json(*h.growth) : nlohmann::ordered_json(nullptr);
  return item;
}

// The hotspots' contents at the window's start, read by one git process; where git cannot be asked
// that way (a path holding a line feed) or fails, one `git show` each.
std::vector<std::optional<std::string>> contents_at(const std::string& root, const std::string& revision,
                                                    const std::vector<Hotspot>& hotspots,
                                                    const model::Environment& env) {
  std::vector<std::string> names;
  names.reserve(hotspots.size());
  for (const Hotspot& h : hotspots) names.push_back(revision + ":" + h.path);
  // When the batch read gives no answer, each file is read on its own; the entries stay in the
  // hotspots' order either way.
  if (auto blobs = git::blobs_by_name(names, root, env)) return std::move(*blobs);
  std::vector<std::optional<std::string>> out;
  out.reserve(hotspots.size());
  for (const Hotspot& h : hotspots) out.push_back(content_at_revision(root, revision, h.path, env));
  return out;
}

}  // namespace

std::vector<Hotspot> rank_hotspots(const std::map<std::string, std::string>& texts, const ChurnMap& churn,
                                   const ChurnMap& churn30, uint32_t days, const TestIndex& tests, size_t limit) {
  std::vector<Hotspot> hotspots;
  for (const auto& [path, text] : texts) {
    uint32_t c = churn_of(churn, path);
    // Files without churn in the window and test files never rank.
    if (c == 0 || is_test_path(path)) continue;
    Hotspot h;
    h.path = path;
    h.churn = c;
    h.churn30 = churn_of(churn30, path);
    LocAndFunctions counts = count_loc_and_functions(text);
    h.loc = counts.loc;
    h.fns = counts.fns;
    // Example: churn 4, 100 lines and no functions (counted as 1) give a score of 400, so a file
    // without functions still ranks by churn and size.
    h.score = static_cast<double>(c) * static_cast<double>(h.loc) * static_cast<double>(std::max<size_t>(h.fns, 1));
    // Compares the daily change rate of the last thirty days with that of the whole window: churn
    // 6 over 90 days with 4 in the last 30 gives (4/30)/(6/90) = 2.0; c is never zero here.
    h.accel = days == 0 ? 0.0 : (static_cast<double>(h.churn30) / kRecentDays) / (static_cast<double>(c) / days);
    h.untested = !tests.has_test(path);
    hotspots.push_back(std::move(h));
  }
  // stable_sort keeps the path order of the sorted `texts` among equal scores.
  std::stable_sort(hotspots.begin(), hotspots.end(),
                   [](const Hotspot& a, const Hotspot& b) { return a.score > b.score; });
  if (hotspots.size() > limit) hotspots.resize(limit);
  return hotspots;
}

std::string hotspot_line(size_t rank, const Hotspot& h) {
  std::string tags;
  if (h.untested) tags += "  UNTESTED";
  // Only growth above zero is tagged; shrinking or unchanged files show no tag.
  if (h.growth && *h.growth > 0) tags += fmt::format("  +{} loc", *h.growth);
  // std::round takes halves away from zero; the format then prints the whole number exactly.
  return fmt::format("{}. {}  churn={} loc={} score={:.0f} accel={:.2f}{}", rank, h.path, h.churn, h.loc,
                     std::round(h.score), h.accel, tags);
}

std::string empty_window_notice(const AuditWindow& window, std::optional<int64_t> last_commit_time) {
  std::string last = last_commit_time ? fmt::format(" (last commit on {})", day_of(*last_commit_time)) : "";
  if (!window.end.label.empty()) {
    return fmt::format("no commits in the {} days up to {}{} — widen with --since-days", window.days, window.end.label,
                       last);
  }
  return fmt::format("no commits in the last {} days{} — widen with --since-days", window.days, last);
}

util::Result<MeasureResult> measure_hotspots(const AuditContext& context) {
  const std::string& root = context.config.repoRoot;
  const History& history = context.history;
  if (!history.available) return notice_only(std::string(kNoHotspotHistory));
  // A repository whose last commit is older than the window has a history, just not in it.
  if (history.commits.empty()) return notice_only(empty_window_notice(context.window, history.last_commit_time));
  ChurnMap churn = churn_since(history, context.window.start_seconds());
  // In a window shorter than thirty days, recent lies before its start and churn30 equals churn,
  // since the history holds only the window's commits.
  int64_t recent = context.window.end_seconds() - static_cast<int64_t>(kRecentDays) * kSecondsPerDay;
  ChurnMap churn30 = churn_since(history, recent);

  std::vector<Hotspot> hotspots =
      rank_hotspots(context.texts, churn, churn30, context.window.days, context.tests, kMaxMapFiles);
  nlohmann::ordered_json map = nlohmann::ordered_json::array();
  for (const Hotspot& h : hotspots) map.push_back({{"path", h.path}, {"churn", h.churn}, {"loc", h.loc}});
  // The map keeps up to kMaxMapFiles entries before the list is cut to kMaxHotspots.
  if (hotspots.size() > kMaxHotspots) hotspots.resize(kMaxHotspots);
  // The window-start revision is the same for every file, so it is looked up once.
  std::optional<std::string> start =
      hotspots.empty() ? std::nullopt : window_start_commit(root, history, context.window.start_seconds(), context.env);
  std::vector<std::optional<std::string>> before = start ? contents_at(root, *start, hotspots, context.env)
                                                         : std::vector<std::optional<std::string>>(hotspots.size());
  std::vector<std::string> lines;
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (size_t i = 0; i < hotspots.size(); ++i) {
    Hotspot& h = hotspots[i];
    // An empty file at the window's start counts as none, as `git show` of it prints nothing.
    if (before[i] && !before[i]->empty()) {
      // Example: 120 lines now and 100 at the window's start give +20; a file missing at the start
      // keeps growth empty.
      h.growth = static_cast<int64_t>(h.loc) - static_cast<int64_t>(count_loc_and_functions(*before[i]).loc);
    }
    lines.push_back(hotspot_line(i + 1, h));
    files.push_back(hotspot_data(h));
  }
  nlohmann::ordered_json data;
  data["files"] = std::move(files);
  data["map"] = std::move(map);
  return section_only(std::string(kHotspotsTitle), std::move(lines), std::move(data));
}

}  // namespace tidewall::audit

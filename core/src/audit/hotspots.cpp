#include "audit/hotspots.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "audit/measures.hpp"

namespace tidewall::audit {
namespace {

constexpr std::string_view kHotspotsTitle = "Hotspots (churn x size)";
constexpr std::string_view kNoHotspotHistory = "hotspots skipped (no git history)";
constexpr uint32_t kRecentDays = 30;

uint32_t churn_of(const ChurnMap& churn, const std::string& path) {
  auto it = churn.find(path);
  return it == churn.end() ? 0 : it->second;
}

}  // namespace

std::vector<Hotspot> rank_hotspots(const std::map<std::string, std::string>& texts, const ChurnMap& churn,
                                   const ChurnMap& churn30, uint32_t days, const std::string& repo_root) {
  std::vector<Hotspot> hotspots;
  for (const auto& [path, text] : texts) {
    uint32_t c = churn_of(churn, path);
    if (c == 0) continue;
    Hotspot h;
    h.path = path;
    h.churn = c;
    h.churn30 = churn_of(churn30, path);
    LocAndFunctions counts = count_loc_and_functions(text);
    h.loc = counts.loc;
    h.fns = counts.fns;
    h.score = static_cast<double>(c) * static_cast<double>(h.loc) * static_cast<double>(std::max<size_t>(h.fns, 1));
    h.accel = days == 0 ? 0.0 : (static_cast<double>(h.churn30) / kRecentDays) / (static_cast<double>(c) / days);
    h.untested = is_untested(repo_root, path);
    hotspots.push_back(std::move(h));
  }
  std::stable_sort(hotspots.begin(), hotspots.end(),
                   [](const Hotspot& a, const Hotspot& b) { return a.score > b.score; });
  if (hotspots.size() > kMaxHotspots) hotspots.resize(kMaxHotspots);
  return hotspots;
}

std::string hotspot_line(size_t rank, const Hotspot& h) {
  std::string tags;
  if (h.untested) tags += "  UNTESTED";
  if (h.growth && *h.growth > 0) tags += fmt::format("  +{} loc", *h.growth);
  // std::round takes halves away from zero; the format then prints the whole number exactly.
  return fmt::format("{}. {}  churn={} loc={} score={:.0f} accel={:.2f}{}", rank, h.path, h.churn, h.loc,
                     std::round(h.score), h.accel, tags);
}

MeasureResult measure_hotspots(const AuditContext& context) {
  const std::string& root = context.config.repoRoot;
  ChurnMap churn = churn_by_path(root, context.days);
  if (churn.empty()) return notice_only(std::string(kNoHotspotHistory));
  ChurnMap churn30 = churn_by_path(root, kRecentDays);

  std::vector<Hotspot> hotspots = rank_hotspots(context.texts, churn, churn30, context.days, root);
  // The window-start revision is the same for every file, so it is looked up once.
  std::optional<std::string> start = hotspots.empty() ? std::nullopt : window_start_revision(root, context.days);
  std::vector<std::string> lines;
  for (size_t i = 0; i < hotspots.size(); ++i) {
    Hotspot& h = hotspots[i];
    if (start) {
      if (auto before = content_at_revision(root, *start, h.path)) {
        h.growth = static_cast<int64_t>(h.loc) - static_cast<int64_t>(count_loc_and_functions(*before).loc);
      }
    }
    lines.push_back(hotspot_line(i + 1, h));
  }
  return section_only(std::string(kHotspotsTitle), std::move(lines));
}

}  // namespace tidewall::audit

#include "audit/history_measures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "audit/measures.hpp"

namespace tidewall::audit {
namespace {

constexpr std::string_view kCouplingTitle = "Co-change coupling";
constexpr std::string_view kNoCoChangeHistory = "co-change skipped (no git history)";
constexpr std::string_view kKnowledgeTitle = "Knowledge concentration";
constexpr size_t kMaxFilesPerCommit = 20;
constexpr uint32_t kMinShared = 5;
constexpr double kMinRatio = 0.7;
constexpr double kConcentratedShare = 0.8;
constexpr uint32_t kConcentratedTotal = 5;

bool kept_commit(const CommitFileList& commit) {
  return !commit.files.empty() && commit.files.size() <= kMaxFilesPerCommit;
}

}  // namespace

std::vector<CouplingPair> coupling_pairs(const std::vector<CommitFileList>& commits,
                                         const std::vector<std::string>& roots) {
  std::unordered_map<std::string, uint32_t> changes;
  std::map<std::pair<std::string, std::string>, uint32_t> shared;
  for (const CommitFileList& commit : commits) {
    if (!kept_commit(commit)) continue;
    std::set<std::string> paths(commit.files.begin(), commit.files.end());
    for (auto a = paths.begin(); a != paths.end(); ++a) {
      ++changes[*a];
      for (auto b = std::next(a); b != paths.end(); ++b) ++shared[{*a, *b}];
    }
  }
  std::vector<CouplingPair> pairs;
  for (const auto& [key, count] : shared) {
    const auto& [a, b] = key;
    if (count < kMinShared) continue;
    if (a.find(' ') != std::string::npos || b.find(' ') != std::string::npos) continue;
    double ratio = static_cast<double>(count) / static_cast<double>(std::min(changes[a], changes[b]));
    if (ratio < kMinRatio) continue;
    auto area_a = area_of(a, roots);
    auto area_b = area_of(b, roots);
    if (!area_a || !area_b || *area_a == *area_b) continue;
    pairs.push_back({.a = a, .b = b, .shared = count, .ratio = ratio});
  }
  // Pairs start in path order, so the remaining ties stay in that order.
  std::stable_sort(pairs.begin(), pairs.end(), [](const CouplingPair& x, const CouplingPair& y) {
    if (x.ratio != y.ratio) return x.ratio > y.ratio;
    return x.shared > y.shared;
  });
  if (pairs.size() > kMaxCouplingPairs) pairs.resize(kMaxCouplingPairs);
  return pairs;
}

std::string coupling_line(size_t rank, const CouplingPair& pair) {
  return fmt::format("{}. {} ↔ {}  shared={} ratio={:.2f}", rank, pair.a, pair.b, pair.shared, pair.ratio);
}

std::optional<AreaOwnership> area_ownership(std::string area, const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  std::map<std::string, uint32_t> counts;
  for (const std::string& name : names) ++counts[name];
  // Among equal counts the name first in byte order wins, so the line never depends on map order.
  auto top =
      std::max_element(counts.begin(), counts.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
  AreaOwnership owner;
  owner.area = std::move(area);
  owner.author = top->first;
  owner.total = static_cast<uint32_t>(names.size());
  owner.share = static_cast<double>(top->second) / static_cast<double>(owner.total);
  owner.concentrated = owner.share >= kConcentratedShare && owner.total >= kConcentratedTotal;
  return owner;
}

std::string ownership_line(const AreaOwnership& o) {
  // Halves of a percent round away from zero.
  return fmt::format("{}: {} {:.0f}% ({} commits){}", o.area, o.author, std::round(o.share * 100.0), o.total,
                     o.concentrated ? "  ⚠ concentrated" : "");
}

std::vector<std::string> knowledge_areas(const std::vector<std::string>& files, const std::vector<std::string>& roots) {
  std::set<std::string> areas;
  for (const std::string& path : files) {
    if (auto area = area_of(path, roots)) areas.insert(std::move(*area));
  }
  for (const std::string& root : roots) areas.insert(root_area(root));
  return {areas.begin(), areas.end()};
}

MeasureResult measure_co_change(const AuditContext& context) {
  std::vector<CommitFileList> commits = commit_file_lists(context.config.repoRoot, context.days);
  if (std::none_of(commits.begin(), commits.end(), kept_commit)) return notice_only(std::string(kNoCoChangeHistory));
  std::vector<std::string> lines;
  std::vector<CouplingPair> pairs = coupling_pairs(commits, context.config.roots);
  for (size_t i = 0; i < pairs.size(); ++i) lines.push_back(coupling_line(i + 1, pairs[i]));
  return section_only(std::string(kCouplingTitle), std::move(lines));
}

MeasureResult measure_knowledge(const AuditContext& context) {
  std::vector<AreaOwnership> owners;
  for (std::string& area : knowledge_areas(context.files, context.config.roots)) {
    std::vector<std::string> names = authors_of_path(context.config.repoRoot, area, context.days);
    if (auto owner = area_ownership(std::move(area), names)) owners.push_back(std::move(*owner));
  }
  std::stable_sort(owners.begin(), owners.end(),
                   [](const AreaOwnership& x, const AreaOwnership& y) { return x.share > y.share; });
  std::vector<std::string> lines;
  for (const AreaOwnership& owner : owners) lines.push_back(ownership_line(owner));
  return section_only(std::string(kKnowledgeTitle), std::move(lines));
}

}  // namespace tidewall::audit

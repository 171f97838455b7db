/*
 * Computes the audit's co-change coupling and knowledge concentration sections from the single
 * history pass. coupling_pairs numbers each path, counts each path's changes and each pair's
 * shared commits over commits of one to twenty files, then filters, sorts and cuts the pairs;
 * measure_co_change turns them into numbered lines and JSON items. For knowledge, knowledge_areas
 * collects the areas, authors_by_area lists one author per commit for each area, and
 * area_ownership picks each area's top author; measure_knowledge orders the areas by that author's
 * share.
 */
#include "audit/history_measures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "audit/measures.hpp"
#include "audit/test_files.hpp"

namespace tidewall::audit {
namespace {

constexpr std::string_view kCouplingTitle = "Co-change coupling";
constexpr std::string_view kNoCoChangeHistory = "co-change skipped (no git history)";
constexpr std::string_view kKnowledgeTitle = "Knowledge concentration";
// A commit of n files adds n·(n−1)/2 pair counts, so commits of more than twenty files, and those
// of none, are left out of coupling.
constexpr size_t kMaxFilesPerCommit = 20;
// A pair is reported only with at least five shared commits and a ratio of at least 0.7.
constexpr uint32_t kMinShared = 5;
constexpr double kMinRatio = 0.7;
// An area counts as concentrated when one author made at least 80% of its commits and it has at
// least five commits in all.
constexpr double kConcentratedShare = 0.8;
constexpr uint32_t kConcentratedTotal = 5;

bool kept_commit(const HistoryCommit& commit) {
  return !commit.files.empty() && commit.files.size() <= kMaxFilesPerCommit;
}

// A file that can take part in a pair: under a root, no test (a test changes with its subject by
// design), no space in its path, and still there at the window's end.
bool pairable(const std::string& path, const std::vector<std::string>& roots,
              const std::unordered_set<std::string>& tree) {
  // A path absent from `tree` was removed or moved before the window's end, so it cannot pair.
  return path.find(' ') == std::string::npos && area_of(path, roots) && !is_test_path(path) && tree.contains(path);
}

nlohmann::ordered_json pair_data(const CouplingPair& pair) {
  nlohmann::ordered_json item;
  item["a"] = pair.a;
  item["b"] = pair.b;
  item["shared"] = pair.shared;
  item["ratio"] = pair.ratio;
  return item;
}

nlohmann::ordered_json ownership_data(const AreaOwnership& o) {
  nlohmann::ordered_json item;
  item["area"] = o.area;
  item["author"] = o.author;
  item["share"] = o.share;
  item["commits"] = o.total;
  item["authorCommits"] = o.top;
  item["concentrated"] = o.concentrated;
  return item;
}

}  // namespace

std::vector<CouplingPair> coupling_pairs(const std::vector<HistoryCommit>& commits,
                                         const std::vector<std::string>& roots,
                                         const std::unordered_set<std::string>& tree) {
  // Paths are numbered as they come (the names point into `commits`) and pairs counted by number.
  std::unordered_map<std::string_view, uint32_t> ids;
  std::vector<std::string_view> names;
  std::vector<uint32_t> changes;
  std::unordered_map<uint64_t, uint32_t> shared;  // (lesser path's number << 32 | greater's) -> commits
  std::vector<uint32_t> paths;
  for (const HistoryCommit& commit : commits) {
    if (!kept_commit(commit)) continue;
    paths.clear();
    for (const std::string& file : commit.files) {
      // The map is keyed by views of the commit's own strings, so `commits` must outlive ids and
      // names; a new path gets the next free number.
      auto [it, added] = ids.try_emplace(file, static_cast<uint32_t>(names.size()));
      if (added) {
        names.push_back(file);
        changes.push_back(0);
      }
      paths.push_back(it->second);
    }
    // Sorting by name puts each pair's lesser path first in its key, so a pair has one key
    // whichever commit it comes from, and brings repeated paths together for unique.
    std::sort(paths.begin(), paths.end(), [&](uint32_t x, uint32_t y) { return names[x] < names[y]; });
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (size_t a = 0; a < paths.size(); ++a) {
      ++changes[paths[a]];
      // Each distinct path of a kept commit counts one change and each pair one shared commit:
      // files x, y, z add to the keys x|y, x|z and y|z.
      for (size_t b = a + 1; b < paths.size(); ++b) ++shared[(uint64_t{paths[a]} << 32) | paths[b]];
    }
  }
  std::vector<CouplingPair> pairs;
  for (const auto& [key, count] : shared) {
    if (count < kMinShared) continue;
    auto a = static_cast<uint32_t>(key >> 32), b = static_cast<uint32_t>(key & 0xffff'ffffu);
    // The smaller change count is never zero, as both paths changed in every shared commit: 6
    // shared with changes 8 and 20 gives 6/8 = 0.75, which passes.
    double ratio = static_cast<double>(count) / static_cast<double>(std::min(changes[a], changes[b]));
    if (ratio < kMinRatio) continue;
    std::string_view name_a = names[a], name_b = names[b];
    // pairable is only asked about pairs that already passed the counts and lie in two folders.
    if (folder_of(name_a) == folder_of(name_b)) continue;
    std::string path_a(name_a), path_b(name_b);
    if (!pairable(path_a, roots, tree) || !pairable(path_b, roots, tree)) continue;
    pairs.push_back({.a = std::move(path_a), .b = std::move(path_b), .shared = count, .ratio = ratio});
  }
  // Ordering by path first gives a fixed order that does not depend on the hash map's iteration.
  std::sort(pairs.begin(), pairs.end(),
            [](const CouplingPair& x, const CouplingPair& y) { return std::tie(x.a, x.b) < std::tie(y.a, y.b); });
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
  owner.top = top->second;
  // Example: names A, A, A, A, B give A with 4 of 5, share 0.8 and total 5, which is just enough
  // to be concentrated.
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
  // Each root's own label is added as an area whether or not any file lies under it.
  for (const std::string& root : roots) areas.insert(root_area(root));
  return {areas.begin(), areas.end()};
}

std::map<std::string, std::vector<std::string>> authors_by_area(const std::vector<HistoryCommit>& commits,
                                                                const std::vector<std::string>& areas,
                                                                const std::vector<std::string>& roots) {
  std::map<std::string, std::vector<std::string>> names;
  // Every area starts with an empty list, so an area without commits still appears and
  // area_ownership then leaves it out.
  for (const std::string& area : areas) names[area];
  std::set<std::string> touched;
  for (const HistoryCommit& commit : commits) {
    // `touched` is kept per commit, so a commit changing several files of one area adds its author
    // there once.
    touched.clear();
    for (const std::string& path : commit.files) {
      if (auto area = area_of(path, roots)) touched.insert(std::move(*area));
    }
    for (const std::string& area : touched) {
      auto it = names.find(area);
      // An area that is not among `areas` is not counted.
      if (it != names.end()) it->second.push_back(commit.author);
    }
  }
  return names;
}

util::Result<MeasureResult> measure_co_change(const AuditContext& context) {
  const History& history = context.history;
  if (!history.available) return notice_only(std::string(kNoCoChangeHistory));
  // An empty window is told once, by the hotspots.
  if (history.commits.empty()) return {};
  // Commits exist but each has no files or more than twenty, so coupling has nothing to count and
  // the no-history notice is shown.
  if (std::none_of(history.commits.begin(), history.commits.end(), kept_commit)) {
    return notice_only(std::string(kNoCoChangeHistory));
  }
  std::vector<std::string> lines;
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  std::vector<CouplingPair> pairs = coupling_pairs(history.commits, context.config.roots, history.tree);
  for (size_t i = 0; i < pairs.size(); ++i) {
    lines.push_back(coupling_line(i + 1, pairs[i]));
    items.push_back(pair_data(pairs[i]));
  }
  nlohmann::ordered_json data;
  data["area"] = "folder";
  data["pairs"] = std::move(items);
  return section_only(std::string(kCouplingTitle), std::move(lines), std::move(data));
}

util::Result<MeasureResult> measure_knowledge(const AuditContext& context) {
  // Without history the commits are empty, so every area has no names and the section has no
  // lines.
  std::vector<AreaOwnership> owners;
  std::vector<std::string> areas = knowledge_areas(context.files, context.config.roots);
  for (auto& [area, names] : authors_by_area(context.history.commits, areas, context.config.roots)) {
    if (auto owner = area_ownership(area, names)) owners.push_back(std::move(*owner));
  }
  // stable_sort keeps the areas' byte order from the map among equal shares.
  std::stable_sort(owners.begin(), owners.end(),
                   [](const AreaOwnership& x, const AreaOwnership& y) { return x.share > y.share; });
  std::vector<std::string> lines;
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const AreaOwnership& owner : owners) {
    lines.push_back(ownership_line(owner));
    items.push_back(ownership_data(owner));
  }
  nlohmann::ordered_json data;
  data["areas"] = std::move(items);
  return section_only(std::string(kKnowledgeTitle), std::move(lines), std::move(data));
}

}  // namespace tidewall::audit

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "audit/context.hpp"
#include "audit/git_facts.hpp"

namespace tidewall::audit {

// Two files of different folders that keep changing in the same commits.
struct CouplingPair {
  std::string a;  // before b in byte order
  std::string b;
  uint32_t shared = 0;  // commits touching both
  double ratio = 0;     // shared ÷ the smaller of the two files' change counts
};

// Who made most of the commits that touched an area.
struct AreaOwnership {
  std::string area;
  std::string author;
  double share = 0;  // the top author's commits ÷ total
  uint32_t total = 0;
  uint32_t top = 0;  // the top author's commits
  bool concentrated = false;
};

inline constexpr size_t kMaxCouplingPairs = 15;

// Pairs of production files under the roots from commits of 1 to 20 files, shared ≥ 5 and
// ratio ≥ 0.7, that lie in two different folders (the finest area that still groups files: a
// project kept under one folder, such as packages/x/src/v4/…, still shows its coupling) and
// both exist in `tree`, the tree at the window's end; strongest first, at most fifteen.
std::vector<CouplingPair> coupling_pairs(const std::vector<HistoryCommit>& commits,
                                         const std::vector<std::string>& roots,
                                         const std::unordered_set<std::string>& tree);

std::string coupling_line(size_t rank, const CouplingPair& pair);

// One author name per commit of the area; nothing for an area without commits.
std::optional<AreaOwnership> area_ownership(std::string area, const std::vector<std::string>& names);

// "{area}: {author} {percent}% ({total} commits)" with "  ⚠ concentrated" when it is.
std::string ownership_line(const AreaOwnership& ownership);

// The areas of every file plus each root's own label, in ascending byte order.
std::vector<std::string> knowledge_areas(const std::vector<std::string>& files, const std::vector<std::string>& roots);

// For each area of `areas`, one author name per commit that touched a path of it.
std::map<std::string, std::vector<std::string>> authors_by_area(const std::vector<HistoryCommit>& commits,
                                                                const std::vector<std::string>& areas,
                                                                const std::vector<std::string>& roots);

util::Result<MeasureResult> measure_co_change(const AuditContext& context);
util::Result<MeasureResult> measure_knowledge(const AuditContext& context);

}  // namespace tidewall::audit

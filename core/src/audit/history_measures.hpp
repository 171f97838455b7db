#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audit/context.hpp"
#include "audit/git_facts.hpp"

namespace tidewall::audit {

// Two files of different areas that keep changing in the same commits.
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
  bool concentrated = false;
};

inline constexpr size_t kMaxCouplingPairs = 15;

// Pairs of commits of 1 to 20 files, shared ≥ 5 and ratio ≥ 0.7, across two areas; strongest
// first, at most fifteen.
std::vector<CouplingPair> coupling_pairs(const std::vector<CommitFileList>& commits,
                                         const std::vector<std::string>& roots);

std::string coupling_line(size_t rank, const CouplingPair& pair);

// One author name per commit of the area; nothing for an area without commits.
std::optional<AreaOwnership> area_ownership(std::string area, const std::vector<std::string>& names);

// "{area}: {author} {percent}% ({total} commits)" with "  ⚠ concentrated" when it is.
std::string ownership_line(const AreaOwnership& ownership);

// The areas of every file plus each root's own label, in ascending byte order.
std::vector<std::string> knowledge_areas(const std::vector<std::string>& files, const std::vector<std::string>& roots);

MeasureResult measure_co_change(const AuditContext& context);
MeasureResult measure_knowledge(const AuditContext& context);

}  // namespace tidewall::audit

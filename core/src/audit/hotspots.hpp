#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audit/context.hpp"
#include "audit/git_facts.hpp"
#include "audit/test_files.hpp"

namespace tidewall::audit {

// A file where change piles up in a large, function-dense body.
struct Hotspot {
  std::string path;
  uint32_t churn = 0;    // commits of the window
  uint32_t churn30 = 0;  // commits of the last 30 days
  size_t loc = 0;
  size_t fns = 0;
  double score = 0;  // churn × loc × max(fns, 1)
  double accel = 0;  // the last 30 days' rate of change against the window's
  bool untested = false;
  std::optional<int64_t> growth;  // loc gained since the window began, when the file existed then
};

inline constexpr size_t kMaxHotspots = 10;
// Files drawn on the page's hotspot map.
inline constexpr size_t kMaxMapFiles = 60;

// The changed production files of `texts`, highest score first (equal scores in path order), at
// most `limit`; growth is left unknown. Test files are no production debt and are left out.
std::vector<Hotspot> rank_hotspots(const std::map<std::string, std::string>& texts, const ChurnMap& churn,
                                   const ChurnMap& churn30, uint32_t days, const TestIndex& tests,
                                   size_t limit = kMaxHotspots);

// "{rank}. {path}  churn={c} loc={loc} score={score} accel={accel}{tags}".
std::string hotspot_line(size_t rank, const Hotspot& hotspot);

// "no commits in the last {days} days (last commit on {day}) — widen with --since-days", or "in
// the {days} days up to {until}" for a window that ends at a given commit or date.
std::string empty_window_notice(const AuditWindow& window, std::optional<int64_t> last_commit_time);

util::Result<MeasureResult> measure_hotspots(const AuditContext& context);

}  // namespace tidewall::audit

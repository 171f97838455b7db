// An incident log (one JSON object a line) read and shown the ways `stats` shows it. Each input
// is read whole and shown one way, picked by its length: a grouping by one dimension or the
// dashboard, as text and as JSON. Showing all seven views of every input spent most of each run
// on rendering the same rows again; mutations change the length often enough to reach every view.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.hpp"
#include "stats/dashboard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  std::vector<stats::Row> rows = stats::parse_incident_log(fuzz::as_text(data, size));
  const std::optional<std::string> since = std::string("2025-03-01");
  const size_t view_count = stats::kDimensions.size() + 1;
  const size_t pick = size % view_count;
  if (pick == stats::kDimensions.size()) {
    auto board = stats::dashboard(rows, std::nullopt);
    fuzz::require(board.has_value(), "the dashboard is made");
    fuzz::require(board->total == rows.size(), "without a start every row counts");
    (void)stats::render_dashboard(*board, false);
    (void)stats::render_dashboard(*board, true);
    return 0;
  }
  const std::string by(stats::kDimensions[pick]);
  auto view = stats::aggregate(rows, by, std::nullopt);
  fuzz::require(view.has_value(), "every listed dimension aggregates");
  fuzz::require(view->total == rows.size(), "without a start every row counts");
  (void)stats::render_aggregate(*view, false);
  (void)stats::render_aggregate(*view, true);
  auto later = stats::aggregate(rows, by, since);
  fuzz::require(later.has_value() && later->total <= view->total, "a start never adds rows");
  return 0;
}

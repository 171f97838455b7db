// An incident log (one JSON object a line) read and shown the ways `stats` shows it.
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
  for (std::string_view by : stats::kDimensions) {
    auto view = stats::aggregate(rows, std::string(by), std::nullopt);
    fuzz::require(view.has_value(), "every listed dimension aggregates");
    fuzz::require(view->total == rows.size(), "without a start every row counts");
    (void)stats::render_aggregate(*view, false);
    (void)stats::render_aggregate(*view, true);
    auto later = stats::aggregate(rows, std::string(by), since);
    fuzz::require(later.has_value() && later->total <= view->total, "a start never adds rows");
  }
  auto board = stats::dashboard(rows, std::nullopt);
  fuzz::require(board.has_value(), "the dashboard is made");
  (void)stats::render_dashboard(*board, false);
  (void)stats::render_dashboard(*board, true);
  return 0;
}

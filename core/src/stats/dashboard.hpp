#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace tidewall::stats {

// The names `stats --by` accepts, in the order the usage text lists them.
inline constexpr std::array<std::string_view, 6> kDimensions = {"rule",     "model",  "project",
                                                                "severity", "engine", "category"};

// One incident line read back from a log. A member that is absent or null stays empty.
struct Row {
  std::optional<std::string> ts;
  std::optional<std::string> ruleId;
  std::optional<std::string> project;
  std::optional<std::string> model;
  std::optional<std::string> severity;
  std::optional<std::string> engine;
  std::optional<std::string> category;
  std::optional<std::string> file;
  std::optional<uint32_t> line;
};

struct Group {
  std::string key;
  uint32_t count = 0;
  std::optional<std::string> firstSeen;
  std::optional<std::string> lastSeen;
};

// Incidents grouped on one dimension, largest group first.
struct Aggregate {
  std::string by;
  uint32_t total = 0;
  std::optional<std::string> firstSeen;
  std::optional<std::string> lastSeen;
  std::vector<Group> groups;
};

// The rule, model and project aggregates; the overall figures are those of the first section.
struct Dashboard {
  uint32_t total = 0;
  std::optional<std::string> firstSeen;
  std::optional<std::string> lastSeen;
  std::vector<Aggregate> sections;
};

// The rows of an incident log. A missing or unreadable file gives none; lines that are blank,
// not JSON, or not shaped like an incident are skipped.
std::vector<Row> read_incident_log(const std::string& path);

// The rows of an incident log's text, read as read_incident_log reads the file.
std::vector<Row> parse_incident_log(std::string_view text);

// Groups rows on a dimension of kDimensions. With `since`, only rows whose time stamp is at or
// after it count, compared as bytes: "2025-03-01" keeps every stamp of that day onwards. The
// text is taken as given. The error is the plain sentence "unknown stats dimension ..." for an unknown
// dimension.
[[nodiscard]] util::Result<Aggregate> aggregate(const std::vector<Row>& rows, const std::string& by,
                                                const std::optional<std::string>& since);
[[nodiscard]] util::Result<Dashboard> dashboard(const std::vector<Row>& rows, const std::optional<std::string>& since);

// A plain-text table or pretty JSON, without a final line feed.
std::string render_aggregate(const Aggregate& view, bool json);
std::string render_dashboard(const Dashboard& view, bool json);

}  // namespace tidewall::stats

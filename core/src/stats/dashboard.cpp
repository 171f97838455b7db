/*
 * Reads incident logs back from JSON Lines text and turns them into counts for display.
 * parse_incident_log turns each line into a Row, aggregate groups the rows on one dimension with
 * first and last time stamps, and dashboard builds the rule, model and project groupings from the
 * same rows. The render functions print either result as a padded text table under a headline or
 * as pretty JSON with keys in a fixed order.
 */
#include "stats/dashboard.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::stats {
namespace {

// Absent or null members of the grouped dimension all fall into this group, together with rows
// whose member really is "unknown".
constexpr std::string_view kUnknownKey = "unknown";
constexpr std::string_view kNoTime = "—";
// Five is the width of the COUNT header, so the count column is never narrower than its heading.
constexpr size_t kMinCountWidth = 5;
constexpr std::string_view kCountHeader = "COUNT";
constexpr std::string_view kLastSeenHeader = "LAST SEEN";

// A member of the wrong kind spoils the row; absent and null members stay empty.
std::optional<Row> read_row(const nlohmann::json& doc) {
  if (!doc.is_object()) return std::nullopt;
  Row row;
  const std::pair<const char*, std::optional<std::string>*> texts[] = {{"ts", &row.ts},
                                                                       {"ruleId", &row.ruleId},
                                                                       {"project", &row.project},
                                                                       {"model", &row.model},
                                                                       {"severity", &row.severity},
                                                                       {"engine", &row.engine},
                                                                       {"category", &row.category},
                                                                       {"file", &row.file}};
  for (const auto& [name, out] : texts) {
    // The outer optional is empty when the member has the wrong kind, which drops the whole row;
    // the inner one is empty for absent or null.
    auto value = util::optional_text(doc, name);
    if (!value) return std::nullopt;
    *out = std::move(*value);
  }
  auto line = util::optional_u32(doc, "line");
  if (!line) return std::nullopt;
  row.line = *line;
  return row;
}

// Handles all six names of kDimensions, so after aggregate's check the pointer is never null; any
// other name gives nullptr.
const std::optional<std::string>* member_for(const Row& row, std::string_view by) {
  if (by == "rule") return &row.ruleId;
  if (by == "model") return &row.model;
  if (by == "project") return &row.project;
  if (by == "severity") return &row.severity;
  if (by == "engine") return &row.engine;
  if (by == "category") return &row.category;
  return nullptr;
}

// Time stamps are compared as bytes, which orders them by time only when every stamp has the same
// fixed-width layout.
void widen(std::optional<std::string>& first, std::optional<std::string>& last, const std::string& ts) {
  if (!first || ts < *first) first = ts;
  if (!last || ts > *last) last = ts;
}

// Saturates at the uint32_t maximum instead of wrapping to zero.
uint32_t bump(uint32_t count) { return count == std::numeric_limits<uint32_t>::max() ? count : count + 1; }

std::string pad_right(std::string_view text, size_t width) {
  // Counts characters rather than bytes, so a multi-byte key such as "—" lines up. With width 5,
  // "ab" becomes "ab   ", and text already wider than the width gets no padding.
  size_t chars = util::char_count(text);
  return std::string(text) + std::string(chars < width ? width - chars : 0, ' ');
}

std::string pad_left(std::string_view text, size_t width) {
  size_t chars = util::char_count(text);
  return std::string(chars < width ? width - chars : 0, ' ') + std::string(text);
}

std::string headline(uint32_t total, const std::optional<std::string>& last_seen) {
  // With no incidents there is no time to show. With incidents but no usable time stamps, the
  // headline reads "(last —)".
  if (total == 0) return "0 incident(s) stopped";
  return fmt::format("{} incident(s) stopped (last {})", total, last_seen ? *last_seen : std::string(kNoTime));
}

std::vector<std::string> table_lines(const Aggregate& view) {
  std::string label = util::to_upper_ascii(view.by);
  // The key column is as wide as the widest of the upper-cased label and every key. The count
  // column widens past five only for long counts, so a count of 123456 makes it six wide.
  size_t key_width = util::char_count(label);
  size_t count_width = kMinCountWidth;
  for (const Group& g : view.groups) {
    key_width = std::max(key_width, util::char_count(g.key));
    count_width = std::max(count_width, std::to_string(g.count).size());
  }
  std::vector<std::string> lines;
  lines.push_back(
      fmt::format("{}  {}  {}", pad_right(label, key_width), pad_left(kCountHeader, count_width), kLastSeenHeader));
  for (const Group& g : view.groups) {
    lines.push_back(fmt::format("{}  {}  {}", pad_right(g.key, key_width),
                                pad_left(std::to_string(g.count), count_width),
                                g.lastSeen ? *g.lastSeen : std::string(kNoTime)));
  }
  return lines;
}

nlohmann::ordered_json time_or_null(const std::optional<std::string>& ts) {
  return ts ? nlohmann::ordered_json(*ts) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json aggregate_json(const Aggregate& view) {
  nlohmann::ordered_json groups = nlohmann::ordered_json::array();
  for (const Group& g : view.groups) {
    nlohmann::ordered_json group;
    group["key"] = g.key;
    group["count"] = g.count;
    group["lastSeen"] = time_or_null(g.lastSeen);
    group["firstSeen"] = time_or_null(g.firstSeen);
    groups.push_back(std::move(group));
  }
  nlohmann::ordered_json doc;
  doc["total"] = view.total;
  doc["by"] = view.by;
  doc["lastSeen"] = time_or_null(view.lastSeen);
  doc["firstSeen"] = time_or_null(view.firstSeen);
  doc["groups"] = std::move(groups);
  return doc;
}

// Pretty JSON without the final line feed: the caller prints one.
std::string render_json(const nlohmann::ordered_json& doc) {
  std::string text = util::to_pretty(doc);
  // Only one trailing line feed is removed.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::vector<Row> read_incident_log(const std::string& path) {
  auto text = util::read_file_text(path);
  // A missing or unreadable file gives the same empty result as an empty log.
  if (!text) return {};
  return parse_incident_log(*text);
}

std::vector<Row> parse_incident_log(std::string_view text) {
  std::vector<Row> rows;
  // Lines keep any carriage return. The trim decides whether a line is blank, and a line that is
  // not JSON is skipped instead of ending the read.
  for (std::string_view line : util::split_lines_keep_cr(text)) {
    if (util::trim(line).empty()) continue;
    auto doc = util::parse_json(line);
    if (!doc) continue;
    if (auto row = read_row(*doc)) rows.push_back(std::move(*row));
  }
  return rows;
}

util::Result<Aggregate> aggregate(const std::vector<Row>& rows, const std::string& by,
                                  const std::optional<std::string>& since) {
  // The name is checked before any row is read, so an unknown dimension gives the error even when
  // there are no rows.
  if (std::find(kDimensions.begin(), kDimensions.end(), by) == kDimensions.end()) {
    return std::unexpected(util::CoreError::plain(fmt::format("unknown stats dimension \"{}\"", by)));
  }
  Aggregate view;
  view.by = by;
  // Maps each key to its position in view.groups, so groups stay in order of first appearance
  // until the final sort. The index is not used after that sort.
  std::map<std::string, size_t> index;
  for (const Row& row : rows) {
    // An empty stamp counts as no stamp: the row is still counted when there is no `since`, but it
    // never widens any time range.
    bool has_ts = row.ts && !row.ts->empty();
    // With `since`, rows without a stamp are dropped, since they cannot be shown to be recent.
    if (since && !(has_ts && *row.ts >= *since)) continue;
    view.total = bump(view.total);
    const std::optional<std::string>& member = *member_for(row, by);
    std::string key = member ? *member : std::string(kUnknownKey);
    auto [it, added] = index.try_emplace(key, view.groups.size());
    if (added) view.groups.push_back(Group{key, 0, std::nullopt, std::nullopt});
    Group& group = view.groups[it->second];
    group.count = bump(group.count);
    if (has_ts) {
      widen(group.firstSeen, group.lastSeen, *row.ts);
      widen(view.firstSeen, view.lastSeen, *row.ts);
    }
  }
  // Largest count first, with ties in key byte order: counts a=2, b=2, c=5 come out as c, a, b.
  std::sort(view.groups.begin(), view.groups.end(), [](const Group& a, const Group& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.key < b.key;
  });
  return view;
}

util::Result<Dashboard> dashboard(const std::vector<Row>& rows, const std::optional<std::string>& since) {
  Dashboard view;
  // All three names are valid dimensions, so the error branch cannot be taken here and exactly
  // three sections exist before front() is read.
  for (std::string_view by : {"rule", "model", "project"}) {
    auto section = aggregate(rows, std::string(by), since);
    if (!section) return std::unexpected(section.error());
    view.sections.push_back(std::move(*section));
  }
  // Every section counts the same filtered rows, so the first section's totals and time range are
  // those of the whole dashboard.
  view.total = view.sections.front().total;
  view.firstSeen = view.sections.front().firstSeen;
  view.lastSeen = view.sections.front().lastSeen;
  return view;
}

std::string render_aggregate(const Aggregate& view, bool json) {
  if (json) return render_json(aggregate_json(view));
  std::vector<std::string> lines = {headline(view.total, view.lastSeen)};
  // An empty aggregate prints only its headline, with no table header.
  if (view.total != 0) {
    for (std::string& line : table_lines(view)) lines.push_back(std::move(line));
  }
  return util::join(lines, "\n");
}

std::string render_dashboard(const Dashboard& view, bool json) {
  if (json) {
    nlohmann::ordered_json sections = nlohmann::ordered_json::array();
    for (const Aggregate& section : view.sections) sections.push_back(aggregate_json(section));
    nlohmann::ordered_json doc;
    doc["total"] = view.total;
    doc["lastSeen"] = time_or_null(view.lastSeen);
    doc["firstSeen"] = time_or_null(view.firstSeen);
    doc["sections"] = std::move(sections);
    return render_json(doc);
  }
  std::vector<std::string> lines = {headline(view.total, view.lastSeen)};
  if (view.total != 0) {
    for (const Aggregate& section : view.sections) {
      // Each section is set off by a blank line before its "BY" heading.
      lines.emplace_back();
      lines.push_back("BY " + util::to_upper_ascii(section.by));
      for (std::string& line : table_lines(section)) lines.push_back(std::move(line));
    }
  }
  return util::join(lines, "\n");
}

}  // namespace tidewall::stats

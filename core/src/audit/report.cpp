/*
 * Builds the audit's header and history summary and renders a finished report as text or as one
 * compact JSON object. summarize_history makes a single pass over the window's commits and fills
 * both report.summary (the lines shown) and report.facts (the same figures, named for JSON). The
 * two renderers only read the report; the sections, notices and per-measure figures they print are
 * filled in elsewhere before rendering. Text rendering puts every line through gate::shown_text
 * after all lines are assembled, and the JSON members come out in insertion order because
 * ordered_json keeps it.
 */
#include "audit/report.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <set>

#include "gate/shown_text.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::audit {
namespace {

constexpr std::string_view kNothing = "(nothing to report)";
constexpr std::string_view kSkipped = "-- skipped --";
constexpr std::string_view kUnnamedProject = "project";
constexpr size_t kShortHash = 12;

// Without the trimming, "/work/shop/" would have an empty filename; trimmed, it gives "shop". "/"
// stays "/" because its size is 1, its filename is empty, and the header then reads "project".
std::string project_name(std::string_view repo_root) {
  // A trailing "/" names the same directory; only the root itself is all slashes.
  while (repo_root.size() > 1 && repo_root.ends_with('/')) repo_root.remove_suffix(1);
  std::string name = std::filesystem::path(repo_root).filename().string();
  if (name.empty() || name == "." || name == "..") return std::string(kUnnamedProject);
  return util::to_lossy_utf8(name);
}

// A window with no commits has no first or last commit, so the JSON shows null where a day would
// go.
nlohmann::ordered_json day_or_null(std::optional<int64_t> seconds) {
  return seconds ? nlohmann::ordered_json(day_of(*seconds)) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string audit_header(std::string_view repo_root, uint32_t days) {
  return fmt::format("TIDEWALL AUDIT — {} — window {}d", project_name(repo_root), days);
}

// The set counts each author once, and first and last are the minimum and maximum times, so the
// order of history.commits does not matter.
void summarize_history(AuditReport& report, const History& history, const AuditWindow& window) {
  std::set<std::string> authors;
  std::optional<int64_t> first, last;
  for (const HistoryCommit& commit : history.commits) {
    authors.insert(commit.author);
    if (!first || commit.time < *first) first = commit.time;
    if (!last || commit.time > *last) last = commit.time;
  }
  size_t commits = history.commits.size();
  // Three cases are kept apart: no git history at all, a history with no commits in the window,
  // and a window with commits.
  if (!history.available) {
    report.summary.emplace_back("commits: none (no git history)");
  } else if (commits == 0) {
    report.summary.emplace_back("commits: none in the window");
  } else {
    report.summary.push_back(fmt::format("commits: {} by {} author{}, {} to {} (merges left out)", commits,
                                         authors.size(), authors.size() == 1 ? "" : "s", day_of(*first),
                                         day_of(*last)));
  }
  std::string until = window.end.label.empty() ? "" : fmt::format(", until {}", window.end.label);
  // The text shows the first 12 characters of head; a shorter head is shown whole, because substr
  // stops at the end.
  std::string head = history.available ? history.head.substr(0, kShortHash) : "none";
  report.summary.push_back(fmt::format("window: {} to {} ({} days{}), head {}", day_of(window.start_seconds()),
                                       day_of(window.end_seconds()), window.days, until, head));

  nlohmann::ordered_json facts;
  facts["commits"] = commits;
  facts["authors"] = authors.size();
  facts["firstCommit"] = day_or_null(first);
  facts["lastCommit"] = day_or_null(last);
  // Unlike the text summary, the JSON keeps the full head.
  facts["head"] = history.available ? nlohmann::ordered_json(history.head) : nlohmann::ordered_json(nullptr);
  nlohmann::ordered_json range;
  range["days"] = window.days;
  range["start"] = day_of(window.start_seconds());
  range["end"] = day_of(window.end_seconds());
  range["until"] =
      window.end.label.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(window.end.label);
  facts["window"] = std::move(range);
  report.facts = std::move(facts);
}

// A blank line follows the summary and each section. An empty section prints "(nothing to report)"
// so that it still shows under its title.
std::string render_audit_text(const AuditReport& report) {
  std::vector<std::string> lines = {report.header};
  lines.insert(lines.end(), report.summary.begin(), report.summary.end());
  lines.emplace_back();
  for (const AuditSection& section : report.sections) {
    lines.push_back(fmt::format("== {} ==", section.title));
    if (section.lines.empty()) {
      lines.emplace_back(kNothing);
    } else {
      lines.insert(lines.end(), section.lines.begin(), section.lines.end());
    }
    lines.emplace_back();
  }
  if (!report.notices.empty()) {
    lines.emplace_back(kSkipped);
    lines.insert(lines.end(), report.notices.begin(), report.notices.end());
  }
  // File and author names come from the repository: an escape sequence in one (a clipboard
  // write, a title change) is shown, as the gate report shows it, and never reaches the terminal.
  for (std::string& line : lines) line = gate::shown_text(line);
  // Lines are joined with "\n", so there is no final line feed.
  return util::join(lines, "\n");
}

std::string render_audit_json(const AuditReport& report) {
  nlohmann::ordered_json sections = nlohmann::ordered_json::array();
  for (const AuditSection& section : report.sections) {
    nlohmann::ordered_json entry;
    entry["title"] = section.title;
    entry["lines"] = section.lines;
    sections.push_back(std::move(entry));
  }
  nlohmann::ordered_json doc;
  doc["header"] = report.header;
  doc["sections"] = std::move(sections);
  doc["notices"] = report.notices;
  // schemaVersion comes after notices because ordered_json writes members in the order they are
  // set.
  doc["schemaVersion"] = kJsonSchemaVersion;
  doc["summary"] = report.facts;
  nlohmann::ordered_json measures = nlohmann::ordered_json::object();
  // Each measure's figures sit under its key; a skipped measure's null is written as it is.
  for (const auto& [key, data] : report.measures) measures[key] = data;
  doc["measures"] = std::move(measures);
  return util::to_compact(doc);
}

}  // namespace tidewall::audit

#include "audit/report.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::audit {
namespace {

constexpr std::string_view kNothing = "(nothing to report)";
constexpr std::string_view kSkipped = "-- skipped --";
constexpr std::string_view kUnnamedProject = "project";

std::string project_name(std::string_view repo_root) {
  // A trailing "/" names the same directory; only the root itself is all slashes.
  while (repo_root.size() > 1 && repo_root.ends_with('/')) repo_root.remove_suffix(1);
  std::string name = std::filesystem::path(repo_root).filename().string();
  if (name.empty() || name == "." || name == "..") return std::string(kUnnamedProject);
  return util::to_lossy_utf8(name);
}

}  // namespace

std::string audit_header(std::string_view repo_root, uint32_t days) {
  return fmt::format("TIDEWALL AUDIT — {} — window {}d", project_name(repo_root), days);
}

std::string render_audit_text(const AuditReport& report) {
  std::vector<std::string> lines = {report.header, ""};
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
  return util::to_compact(doc);
}

}  // namespace tidewall::audit

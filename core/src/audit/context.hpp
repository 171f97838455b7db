#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "audit/history.hpp"
#include "audit/test_files.hpp"
#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "util/streams.hpp"

namespace tidewall::audit {

// How much a report is built with. `text`: what the text report prints, so that the burn-down
// reads the baseline's oldest and newest versions only; `full`: also every figure --json and the
// page show (every committed version of the baseline).
enum class Detail { text, full };

// What every measure reads, built once per audit.
struct AuditContext {
  const config::ResolvedConfig& config;
  const model::Environment& env;
  AuditWindow window;
  std::vector<std::string> files;            // the full scan's files, ascending bytes
  std::map<std::string, std::string> texts;  // path -> content, for the files readable as UTF-8
  History history;                           // the window's commits, read once
  TestIndex tests;                           // the repository's test files
  util::Sink& err;                           // where the gate's full scan writes its warnings
  Detail detail = Detail::full;
};

struct AuditSection {
  std::string title;
  std::vector<std::string> lines;
  // The section's figures with named fields, for --json and the page; null when it has none.
  nlohmann::ordered_json data;

  bool operator==(const AuditSection&) const = default;
};

// A measure adds at most one section and at most one notice (why it was skipped). A measure that
// fails (util::Result's error) fails the whole audit: half a report would read as a healthy one.
struct MeasureResult {
  std::optional<AuditSection> section;
  std::optional<std::string> notice;
};

inline MeasureResult section_only(std::string title, std::vector<std::string> lines,
                                  nlohmann::ordered_json data = nullptr) {
  return {.section = AuditSection{std::move(title), std::move(lines), std::move(data)}, .notice = std::nullopt};
}

inline MeasureResult notice_only(std::string notice) { return {.section = std::nullopt, .notice = std::move(notice)}; }

// The files of the full scan, the contents of those readable as UTF-8 text, the window's history
// and the repository's test files.
AuditContext build_context(const config::ResolvedConfig& config, const model::Environment& env,
                           const AuditWindow& window, util::Sink& err, Detail detail);

}  // namespace tidewall::audit

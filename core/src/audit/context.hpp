#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "util/streams.hpp"

namespace tidewall::audit {

// What every measure reads, built once per audit.
struct AuditContext {
  const config::ResolvedConfig& config;
  const model::Environment& env;
  uint32_t days = 90;
  std::vector<std::string> files;            // the full scan's files, ascending bytes
  std::map<std::string, std::string> texts;  // path -> content, for the files readable as UTF-8
  util::Sink& err;                           // where the gate's full scan writes its warnings
};

struct AuditSection {
  std::string title;
  std::vector<std::string> lines;

  bool operator==(const AuditSection&) const = default;
};

// A measure adds at most one section and at most one notice (why it was skipped).
struct MeasureResult {
  std::optional<AuditSection> section;
  std::optional<std::string> notice;
};

inline MeasureResult section_only(std::string title, std::vector<std::string> lines) {
  return {.section = AuditSection{std::move(title), std::move(lines)}, .notice = std::nullopt};
}

inline MeasureResult notice_only(std::string notice) { return {.section = std::nullopt, .notice = std::move(notice)}; }

// The files of the full scan and the contents of those readable as UTF-8 text.
AuditContext build_context(const config::ResolvedConfig& config, const model::Environment& env, uint32_t days,
                           util::Sink& err);

}  // namespace tidewall::audit

/*
 * Reads the suppressions file into entries and filters a scan's violations with them.
 * apply_gate_filter drops any violation whose severity does not block in the scope, and any whose
 * rule, file and trimmed-line hash equal an entry's. When the file is malformed, the filter
 * returns a warning and matches against no entries, so every blocking violation is kept.
 */
#include "gate/suppressions.hpp"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "gate/shown_text.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/sha.hpp"
#include "util/text.hpp"

namespace tidewall::gate {
namespace {

// The fields read into an entry, in this order; indices 0, 1 and 2 below follow it.
constexpr std::array<std::string_view, 3> kEntryFields = {"id", "file", "lineHash"};
constexpr util::RecordShape kEntryShape{"Entry", kEntryFields};

const std::set<std::string>& blocking_severities(const config::ResolvedConfig& config, model::ScanScope scope) {
  return scope == model::ScanScope::file ? config.gateFile : config.gateStaged;
}

}  // namespace

util::Result<std::vector<SuppressionEntry>> read_suppressions(const std::string& path) {
  std::vector<SuppressionEntry> list;
  // An empty path and a missing file both give an empty list, not an error.
  if (path.empty() || !util::path_exists(path)) return list;
  auto text = util::read_file_text(path);
  if (!text) return std::unexpected(text.error());
  return parse_suppressions(*text);
}

util::Result<std::vector<SuppressionEntry>> parse_suppressions(std::string_view text) {
  std::vector<SuppressionEntry> list;
  // People edit this file by hand: a field given twice is refused rather than silently taken.
  auto doc = util::parse_json(text, {.duplicates = util::DuplicateKeys::refuse, .mapDepth = std::nullopt});
  // The reader's message quotes what it read, and the setting can name any file: a key in it is
  // masked here, where the message is made.
  if (!doc) return std::unexpected(util::CoreError::parse(mask_secrets(doc.error().detail)));

  // The entries member must exist and be an array; a file without it is an error as a whole.
  const nlohmann::json* entries = util::find_member(*doc, "entries");
  if (entries == nullptr || !entries->is_array()) {
    return std::unexpected(util::CoreError::parse("\"entries\" is not an array"));
  }
  for (const nlohmann::json& item : *entries) {
    auto fields = util::read_text_record(item, kEntryShape);
    if (!fields) return std::unexpected(fields.error());
    list.push_back(SuppressionEntry{std::move((*fields)[0]), std::move((*fields)[1]), std::move((*fields)[2])});
  }
  return list;
}

// Trimming first means a re-indented line keeps the same hash.
std::string suppression_line_hash(std::string_view snippet) { return util::sha1_hex(util::trim(snippet)); }

GateFilterResult apply_gate_filter(model::Violations violations, const config::ResolvedConfig& config,
                                   model::ScanScope scope) {
  GateFilterResult result;
  auto list = read_suppressions(config.suppressionsPath);
  if (!list) result.warning = fmt::format("suppressions.json malformed ({}) — treating as EMPTY", list.error().detail);
  // The views point into the entries held by `list`, which stays alive until the function returns.
  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> suppressed;
  if (list) {
    for (const SuppressionEntry& e : *list) suppressed.emplace(e.id, e.file, e.lineHash);
  }

  const std::set<std::string>& blocking = blocking_severities(config, scope);
  for (model::Violation& v : violations) {
    if (!blocking.contains(v.severity)) continue;
    // With no entries nothing can match, so no violation's snippet is hashed.
    if (!suppressed.empty()) {
      std::string hash = suppression_line_hash(v.snippet);
      if (suppressed.contains({v.ruleId, v.file, hash})) continue;
    }
    result.kept.push_back(std::move(v));
  }
  return result;
}

}  // namespace tidewall::gate

#include "gate/suppressions.hpp"

#include <fmt/format.h>

#include <array>
#include <set>
#include <tuple>

#include "ratchet/json_records.hpp"
#include "util/fs.hpp"
#include "util/sha.hpp"
#include "util/text.hpp"

namespace tidewall::gate {
namespace {

constexpr std::array<std::string_view, 3> kEntryFields = {"id", "file", "lineHash"};
constexpr ratchet::RecordShape kEntryShape{"Entry", kEntryFields};

// Top level, the entries array, one entry, its field values: anything deeper is never read.
constexpr size_t kKeepDepth = 3;

SuppressionList failed(std::string error) { return SuppressionList{{}, std::move(error)}; }

const std::set<std::string>& blocking_severities(const config::ResolvedConfig& config, model::ScanScope scope) {
  return scope == model::ScanScope::file ? config.gateFile : config.gateStaged;
}

}  // namespace

SuppressionList read_suppressions(const std::string& path) {
  if (path.empty() || !util::path_exists(path)) return {};
  auto text = util::read_file_text(path);
  if (!text) return failed(text.error());
  auto doc = ratchet::parse_json_records(*text, kKeepDepth);
  if (!doc) return failed(doc.error());

  const ratchet::JsonNode* entries = nullptr;
  if (doc->kind == ratchet::JsonNode::Kind::object) entries = ratchet::find_member(*doc, "entries");
  if (!entries || entries->kind != ratchet::JsonNode::Kind::array) return failed("\"entries\" is not an array");

  SuppressionList list;
  for (const ratchet::JsonNode& item : entries->items) {
    auto fields = ratchet::read_text_record(item, kEntryShape);
    if (!fields) return failed(fields.error());
    list.entries.push_back(SuppressionEntry{std::move((*fields)[0]), std::move((*fields)[1]), std::move((*fields)[2])});
  }
  return list;
}

std::string suppression_line_hash(std::string_view snippet) { return util::sha1_hex(util::trim(snippet)); }

GateFilterResult apply_gate_filter(const model::Violations& violations, const config::ResolvedConfig& config,
                                   model::ScanScope scope) {
  GateFilterResult result;
  SuppressionList list = read_suppressions(config.suppressionsPath);
  if (list.error) {
    result.warning = fmt::format("suppressions.json malformed ({}) — treating as EMPTY", *list.error);
    list.entries.clear();
  }
  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> suppressed;
  for (const SuppressionEntry& e : list.entries) suppressed.emplace(e.id, e.file, e.lineHash);

  const std::set<std::string>& blocking = blocking_severities(config, scope);
  for (const model::Violation& v : violations) {
    if (!blocking.contains(v.severity)) continue;
    if (!suppressed.empty()) {
      std::string hash = suppression_line_hash(v.snippet);
      if (suppressed.contains({v.ruleId, v.file, hash})) continue;
    }
    result.kept.push_back(v);
  }
  return result;
}

}  // namespace tidewall::gate

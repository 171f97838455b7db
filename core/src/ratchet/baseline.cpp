#include "ratchet/baseline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "git/git.hpp"
#include "ratchet/fingerprint.hpp"
#include "ratchet/json_records.hpp"
#include "regex/regex.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::ratchet {
namespace {

constexpr std::array<std::string_view, 2> kEntryFields = {"ruleId", "file"};
constexpr RecordShape kEntryShape{"BaselineEntry", kEntryFields};

// Top level, the entries object, one entry, its field values: anything deeper is never read.
constexpr size_t kKeepDepth = 3;

constexpr size_t kSummaryRules = 5;

BaselineSet failed(std::string error) {
  BaselineSet set;
  set.error = std::move(error);
  return set;
}

std::set<std::string> fingerprints(const model::Violations& violations) {
  std::set<std::string> keys;
  for (const model::Violation& v : violations) keys.insert(line_hash(v));
  return keys;
}

std::string absorbed_summary(const std::map<std::string, size_t>& per_rule) {
  std::vector<std::pair<std::string, size_t>> groups(per_rule.begin(), per_rule.end());
  // The map already orders rule ids bytewise, so a stable sort by count keeps ties in that order.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (groups.size() > kSummaryRules) groups.resize(kSummaryRules);
  std::vector<std::string> parts;
  for (const auto& [rule, count] : groups) parts.push_back(fmt::format("{}×{}", rule, count));
  return util::join(parts, ", ");
}

RenameMap parse_renames(std::string_view status) {
  static const std::optional<regex::Regex> kRenameLine = [] {
    auto re = regex::Regex::compile(R"(^R\d*\t([^\t]+)\t([^\t]+)$)");
    return re ? std::optional<regex::Regex>(std::move(*re)) : std::nullopt;
  }();
  RenameMap renames;
  if (!kRenameLine) return renames;
  for (std::string_view line : util::split_lines(status)) {
    auto groups = kRenameLine->captures(line);
    if (groups) renames.insert_or_assign(std::string((*groups)[2]), std::string((*groups)[1]));
  }
  return renames;
}

}  // namespace

BaselineSet load_baseline(const std::string& path) {
  if (path.empty() || !util::path_exists(path)) {
    BaselineSet set;
    set.missing = true;
    return set;
  }
  auto text = util::read_file_text(path);
  if (!text) return failed(text.error());
  auto doc = parse_json_records(*text, kKeepDepth);
  if (!doc) return failed(doc.error());

  const JsonNode* entries = nullptr;
  if (doc->kind == JsonNode::Kind::object) entries = find_member(*doc, "entries");
  if (!entries || entries->kind != JsonNode::Kind::object) return failed("\"entries\" is not an object");

  BaselineSet set;
  for (const auto& [key, value] : entries->members) {
    auto fields = read_text_record(value, kEntryShape);
    if (!fields) return failed(fields.error());
    // A key given twice is read as a plain map reads it: the later member wins.
    set.entries.insert_or_assign(key, BaselineEntry{std::move((*fields)[0]), std::move((*fields)[1])});
  }
  return set;
}

BaselineEntries build_entries(const model::Violations& current) {
  BaselineEntries entries;
  for (const model::Violation& v : current) entries.insert_or_assign(line_hash(v), BaselineEntry{v.ruleId, v.file});
  return entries;
}

util::TextResult<size_t> write_baseline(const std::string& path, const BaselineEntries& entries,
                                        const std::string& timestamp) {
  nlohmann::ordered_json members = nlohmann::ordered_json::object();
  for (const auto& [key, entry] : entries) {
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    value["ruleId"] = entry.ruleId;
    value["file"] = entry.file;
    members[key] = std::move(value);
  }
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["version"] = 1;
  doc["generated"] = timestamp;
  doc["entries"] = std::move(members);
  auto written = util::write_file_atomic(path, util::to_pretty(doc));
  if (!written) return std::unexpected(written.error().text());
  return entries.size();
}

PruneResult prune_entries(const BaselineEntries& entries, const model::Violations& current) {
  std::set<std::string> live = fingerprints(current);
  PruneResult result;
  for (const auto& [key, entry] : entries) {
    if (live.contains(key)) result.kept.emplace(key, entry);
  }
  result.removed = entries.size() - result.kept.size();
  return result;
}

UpdateComparison compare_update(const std::set<std::string>& prior_keys, const model::Violations& current) {
  UpdateComparison cmp;
  std::set<std::string> seen;
  std::map<std::string, size_t> per_rule;
  for (const model::Violation& v : current) {
    std::string key = line_hash(v);
    if (!seen.insert(key).second || prior_keys.contains(key)) continue;
    ++cmp.absorbed;
    ++per_rule[v.ruleId];
  }
  cmp.resolved = static_cast<size_t>(
      std::count_if(prior_keys.begin(), prior_keys.end(), [&](const std::string& key) { return !seen.contains(key); }));
  cmp.summary = absorbed_summary(per_rule);
  return cmp;
}

RenameMap read_staged_renames(const std::string& repo_root) {
  auto status = git::staged_rename_status(repo_root);
  if (!status) return {};
  return parse_renames(*status);
}

BaselineOutcome apply_baseline(model::Violations violations, const config::ResolvedConfig& config,
                               model::ScanScope scope) {
  BaselineOutcome outcome;
  BaselineSet baseline = load_baseline(config.baselinePath);
  if (baseline.error) {
    outcome.warnings.push_back(
        fmt::format("baseline.json malformed ({}) — treating as EMPTY (everything is new)", *baseline.error));
  }
  if (baseline.missing && !violations.empty()) {
    outcome.warnings.push_back(
        "no baseline — run: tidewall baseline --config <config> to absorb pre-existing violations");
  }
  if (baseline.entries.empty()) {
    outcome.remaining = std::move(violations);
    return outcome;
  }

  RenameMap renames;
  if (scope == model::ScanScope::staged) renames = read_staged_renames(config.repoRoot);
  for (model::Violation& v : violations) {
    bool absorbed = baseline.entries.contains(line_hash(v));
    if (!absorbed) {
      auto old = renames.find(v.file);
      absorbed = old != renames.end() && baseline.entries.contains(line_hash(v, old->second));
    }
    if (absorbed) {
      ++outcome.absorbed;
    } else {
      outcome.remaining.push_back(std::move(v));
    }
  }
  return outcome;
}

}  // namespace tidewall::ratchet

#include "ratchet/baseline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "git/git.hpp"
#include "ratchet/fingerprint.hpp"
#include "regex/regex.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::ratchet {
namespace {

constexpr std::array<std::string_view, 2> kEntryFields = {"ruleId", "file"};
constexpr util::RecordShape kEntryShape{"BaselineEntry", kEntryFields};

constexpr size_t kSummaryRules = 5;

// The `entries` object, one level below the top: a map from fingerprint to entry.
constexpr size_t kEntriesDepth = 2;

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

// Reads baseline.json from the parser's events straight into the entries, for the form the
// program writes and people keep: a top-level object of plain values and an `entries` object of
// objects, each with text `ruleId` and `file`. It gives up (returns false) on anything else,
// including every document the full reader refuses, so that the full reader judges it and words
// the error. Building the document first cost more than half the time of a commit.
class PlainBaselineReader {
 public:
  using Json = nlohmann::json;

  bool null() { return scalar(Kind::other); }
  bool boolean(bool) { return scalar(Kind::other); }
  bool number_integer(Json::number_integer_t) { return scalar(Kind::other); }
  bool number_unsigned(Json::number_unsigned_t) { return scalar(Kind::other); }
  bool number_float(Json::number_float_t, const std::string&) { return scalar(Kind::other); }
  bool string(std::string& text) {
    text_ = std::move(text);
    return scalar(Kind::text);
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_array(size_t) { return false; }
  bool end_array() { return false; }
  bool start_object(size_t) {
    // The top-level object, `entries` inside it, and an entry inside that; no other object.
    if (depth_ == 0 || (depth_ == 1 && member_ == "entries") || depth_ == 2) {
      ++depth_;
      if (depth_ == 3) entry_ = {};
      return true;
    }
    return false;
  }
  bool key(std::string& name) {
    if (depth_ == 1) {
      if (!top_members_.insert(name).second) return false;  // the full reader refuses a repeat
      member_ = std::move(name);
    } else if (depth_ == 2) {
      fingerprint_ = std::move(name);
    } else {
      if (!entry_.fields.insert(name).second) return false;
      member_ = std::move(name);
    }
    return true;
  }
  bool end_object() {
    if (depth_ == 3 && !(entry_.ruleId && entry_.file)) return false;
    if (depth_ == 3)
      entries_.insert_or_assign(fingerprint_, BaselineEntry{std::move(*entry_.ruleId), std::move(*entry_.file)});
    if (depth_ == 2) saw_entries_ = true;
    --depth_;
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  std::optional<BaselineEntries> take() {
    if (!saw_entries_) return std::nullopt;
    return std::move(entries_);
  }

 private:
  enum class Kind { text, other };

  bool scalar(Kind kind) {
    if (depth_ == 1) return true;  // `version`, `generated` and other plain members are not read
    if (depth_ != 3) return false;
    bool field = member_ == "ruleId" || member_ == "file";
    if (!field) return true;
    if (kind != Kind::text) return false;
    (member_ == "ruleId" ? entry_.ruleId : entry_.file) = std::move(text_);
    return true;
  }

  struct Entry {
    std::set<std::string> fields;
    std::optional<std::string> ruleId;
    std::optional<std::string> file;
  };

  size_t depth_ = 0;
  std::set<std::string> top_members_;
  std::string member_;
  std::string fingerprint_;
  std::string text_;
  Entry entry_;
  bool saw_entries_ = false;
  BaselineEntries entries_;
};

}  // namespace

util::Result<std::optional<BaselineEntries>> load_baseline(const std::string& path) {
  if (path.empty() || !util::path_exists(path)) return std::optional<BaselineEntries>();
  auto text = util::read_file_text(path);
  if (!text) return std::unexpected(util::CoreError::io(text.error()));
  auto entries = parse_baseline(*text);
  if (!entries) return std::unexpected(entries.error());
  return std::optional<BaselineEntries>(std::move(*entries));
}

std::optional<BaselineEntries> read_plain_baseline(std::string_view text) {
  PlainBaselineReader reader;
  if (!nlohmann::json::sax_parse(text, &reader)) return std::nullopt;
  return reader.take();
}

util::Result<BaselineEntries> parse_baseline(std::string_view text) {
  if (auto plain = read_plain_baseline(text)) return std::move(*plain);
  return read_baseline_document(text);
}

util::Result<BaselineEntries> read_baseline_document(std::string_view text) {
  // Members in file order, so a broken entry is reported where a reader of the file meets it. A
  // field given twice in an entry is refused; a fingerprint given twice (as a careless merge may
  // leave it) is read as a plain map reads it: the later member wins.
  auto doc = util::parse_ordered_json(text, {.duplicates = util::DuplicateKeys::refuse, .mapDepth = kEntriesDepth});
  if (!doc) return std::unexpected(doc.error());

  const nlohmann::ordered_json* entries = util::find_member(*doc, "entries");
  if (entries == nullptr || !entries->is_object()) {
    return std::unexpected(util::CoreError::parse("\"entries\" is not an object"));
  }
  BaselineEntries set;
  for (const auto& [key, value] : entries->items()) {
    auto fields = util::read_text_record(value, kEntryShape);
    if (!fields) return std::unexpected(fields.error());
    set.insert_or_assign(key, BaselineEntry{std::move((*fields)[0]), std::move((*fields)[1])});
  }
  return set;
}

BaselineEntries build_entries(const model::Violations& current) {
  BaselineEntries entries;
  for (const model::Violation& v : current) entries.insert_or_assign(line_hash(v), BaselineEntry{v.ruleId, v.file});
  return entries;
}

std::string baseline_json(const BaselineEntries& entries, const std::string& timestamp) {
  // Written out directly rather than through an ordered JSON object, whose member lookup would make
  // a large baseline quadratic to build. The layout is the two-space pretty form of the writer.
  auto quoted = [](std::string_view text) { return util::to_compact(nlohmann::json(text)); };
  std::string out = fmt::format("{{\n  \"version\": 1,\n  \"generated\": {},\n  \"entries\": ", quoted(timestamp));
  if (entries.empty()) return out + "{}\n}\n";
  out += "{";
  const char* separator = "\n";
  for (const auto& [key, entry] : entries) {
    out += fmt::format("{}    {}: {{\n      \"ruleId\": {},\n      \"file\": {}\n    }}", separator, quoted(key),
                       quoted(entry.ruleId), quoted(entry.file));
    separator = ",\n";
  }
  return out + "\n  }\n}\n";
}

util::Result<size_t> write_baseline(const std::string& path, const BaselineEntries& entries,
                                    const std::string& timestamp) {
  auto written = util::write_file_atomic(path, baseline_json(entries, timestamp));
  if (!written) return std::unexpected(written.error());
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
                               model::ScanScope scope, const std::string* staged_rename_status) {
  BaselineOutcome outcome;
  auto loaded = load_baseline(config.baselinePath);
  if (!loaded) {
    outcome.warnings.push_back(
        fmt::format("baseline.json malformed ({}) — treating as EMPTY (everything is new)", loaded.error().detail));
  } else if (!*loaded && !violations.empty()) {
    outcome.warnings.push_back(
        "no baseline — run: tidewall baseline --config <config> to absorb pre-existing violations");
  }
  const BaselineEntries baseline = loaded && *loaded ? std::move(**loaded) : BaselineEntries{};
  if (baseline.empty()) {
    outcome.remaining = std::move(violations);
    return outcome;
  }

  RenameMap renames;
  if (scope == model::ScanScope::staged) {
    renames = staged_rename_status ? parse_renames(*staged_rename_status) : read_staged_renames(config.repoRoot);
  }
  for (model::Violation& v : violations) {
    bool absorbed = baseline.contains(line_hash(v));
    if (!absorbed) {
      auto old = renames.find(v.file);
      absorbed = old != renames.end() && baseline.contains(line_hash(v, old->second));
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

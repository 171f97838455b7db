#include "ratchet/baseline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>

#include "git/git.hpp"
#include "ratchet/fingerprint.hpp"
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

RenameMap rename_map(const std::vector<git::Rename>& renames) {
  RenameMap map;
  for (const git::Rename& rename : renames) map.insert_or_assign(rename.to, rename.from);
  return map;
}

// Reads baseline.json in the form the program writes and people keep: a top-level object of plain
// values and an `entries` object of objects, each with text `ruleId` and `file` among plain values.
// It gives up (nothing) on anything else, including every text the full reader refuses, so that
// the full reader judges it and words the error. It reads only what it is sure of: whole numbers
// of up to 15 digits, escapes that stand for ASCII, and valid UTF-8. The general parser spent
// about a hundred instructions a byte here, a third of a commit's time with a large baseline.
// Measured on 50,000 entries (5.1 MB as baseline_json writes them; best of seven on a busy
// two-core machine): this reader 135 ms, read_baseline_document 915 ms, 6.8 times as long.
// It is the second reader of this file format: fuzz/baseline_fuzz.cpp holds it to the full
// reader's answer on every text it reads, and the unit tests do on a table of near misses.
class PlainBaselineScanner {
 public:
  explicit PlainBaselineScanner(std::string_view text) : text_(text) {}

  std::optional<BaselineEntries> read() {
    BaselineEntries entries;
    bool saw_entries = false;
    std::set<std::string> members;
    std::string name;
    skip_space();
    if (!take('{')) return std::nullopt;
    do {
      skip_space();
      if (!string(name) || !members.insert(name).second || !colon()) return std::nullopt;
      if (name == "entries") {
        if (!entries_object(entries)) return std::nullopt;
        saw_entries = true;
      } else if (!plain_value()) {
        return std::nullopt;
      }
      skip_space();
    } while (take(','));
    if (!take('}')) return std::nullopt;
    skip_space();
    if (at_ != text_.size() || !saw_entries) return std::nullopt;
    return entries;
  }

 private:
  bool entries_object(BaselineEntries& entries) {
    if (!take('{')) return false;
    skip_space();
    if (take('}')) return true;
    std::string fingerprint;
    do {
      skip_space();
      if (!string(fingerprint) || !colon()) return false;
      BaselineEntry entry;
      if (!entry_object(entry)) return false;
      entries.insert_or_assign(fingerprint, std::move(entry));
      skip_space();
    } while (take(','));
    return take('}');
  }

  bool entry_object(BaselineEntry& entry) {
    if (!take('{')) return false;
    bool rule = false, file = false;
    std::vector<std::string> others;  // a field given twice is the full reader's error
    std::string name;
    do {
      skip_space();
      if (!string(name) || !colon()) return false;
      if (name == "ruleId" || name == "file") {
        bool& seen = name == "ruleId" ? rule : file;
        if (seen || !string(name == "ruleId" ? entry.ruleId : entry.file)) return false;
        seen = true;
      } else {
        if (std::find(others.begin(), others.end(), name) != others.end() || !plain_value()) return false;
        others.push_back(std::move(name));
      }
      skip_space();
    } while (take(','));
    return take('}') && rule && file;
  }

  // A text, a whole number, true, false or null; containers are left to the full reader.
  bool plain_value() {
    std::string ignored;
    if (peek() == '"') return string(ignored);
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_).starts_with(word)) {
        at_ += word.size();
        return delimited();
      }
    }
    size_t begin = at_;
    take('-');
    size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    size_t count = at_ - digits;
    if (count == 0 || count > 15 || (count > 1 && text_[digits] == '0')) return false;
    return at_ > begin && delimited();
  }

  bool string(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    bool ascii = true;
    while (at_ < text_.size()) {
      // The bytes up to the next quote, escape or control character, taken in one piece.
      size_t run = at_;
      for (; run < text_.size(); ++run) {
        auto c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ascii = ascii && c < 0x80;
      }
      out.append(text_.substr(at_, run - at_));
      at_ = run;
      if (at_ >= text_.size()) return false;
      auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return ascii || util::is_valid_utf8(out);
      if (c < 0x20) return false;
      if (at_ >= text_.size()) return false;
      // The escapes that stand for one character, and the character each stands for.
      static constexpr std::string_view kEscaped = "\"\\/bfnrt";
      static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
      char escape = text_[at_++];
      if (size_t k = kEscaped.find(escape); k != std::string_view::npos) {
        out.push_back(kMeant[k]);
        continue;
      }
      if (escape != 'u') return false;
      if (text_.size() - at_ < 4) return false;
      unsigned unit = 0;
      const char* hex = text_.data() + at_;
      if (auto [end, ec] = std::from_chars(hex, hex + 4, unit, 16); ec != std::errc() || end != hex + 4) return false;
      at_ += 4;
      if (unit >= 0x80) return false;  // beyond ASCII: the full reader decodes it
      out.push_back(static_cast<char>(unit));
    }
    return false;
  }

  bool colon() {
    skip_space();
    if (!take(':')) return false;
    skip_space();
    return true;
  }
  // What may follow a value: white space or the next structural character.
  bool delimited() {
    char c = peek();
    return c == ',' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
  }
  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool take(char c) {
    if (peek() != c || at_ >= text_.size()) return false;
    ++at_;
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

LoadedBaseline load_baseline(const std::string& path) {
  if (path.empty() || !util::path_exists(path)) return std::optional<BaselineEntries>();
  auto text = util::read_file_text(path);
  if (!text) return std::unexpected(text.error());
  auto entries = parse_baseline(*text);
  if (!entries) return std::unexpected(entries.error());
  return std::optional<BaselineEntries>(std::move(*entries));
}

std::optional<BaselineEntries> read_plain_baseline(std::string_view text) { return PlainBaselineScanner(text).read(); }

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

RenameMap read_staged_renames(const std::string& repo_root, const model::Environment& env) {
  auto renames = git::staged_renames(repo_root, env);
  if (!renames) return {};
  return rename_map(*renames);
}

BaselineOutcome apply_baseline(model::Violations violations, const config::ResolvedConfig& config,
                               const model::Environment& env, model::ScanScope scope,
                               const std::vector<git::Rename>* staged_renames) {
  return apply_baseline(std::move(violations), config, env, scope, staged_renames, load_baseline(config.baselinePath));
}

BaselineOutcome apply_baseline(model::Violations violations, const config::ResolvedConfig& config,
                               const model::Environment& env, model::ScanScope scope,
                               const std::vector<git::Rename>* staged_renames, LoadedBaseline loaded) {
  BaselineOutcome outcome;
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
    renames = staged_renames ? rename_map(*staged_renames) : read_staged_renames(config.repoRoot, env);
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

#include "audit/baseline_history.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "audit/git_facts.hpp"
#include "audit/history.hpp"
#include "enumerate/file_list.hpp"
#include "git/git.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::audit {
namespace {

// A quick pass over the plain form every baseline.json is written in: it answers only when it is
// sure the text is one JSON document that the full parser accepts, and otherwise leaves the text
// to the full readers. It gives up on anything less plain: a byte outside printable ASCII, a
// \u escape, any escape in a top-level name or an entry name, a number with an exponent or of
// many digits, a byte order mark, deep nesting.
class PlainEntryCounter {
 public:
  explicit PlainEntryCounter(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}

  std::optional<size_t> count() {
    skip_space();
    if (!value(0)) return std::nullopt;
    skip_space();
    if (pos_ != end_) return std::nullopt;
    return count_;
  }

 private:
  static constexpr size_t kDepth = 256;  // well inside the full reader's limit

  // The bytes a string holds as they are: printable ASCII but the quote and the backslash.
  static constexpr std::array<bool, 256> kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (size_t c = 0x20; c < 0x7f; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
  }();

  void skip_space() {
    while (pos_ != end_ && (*pos_ == ' ' || *pos_ == '\n' || *pos_ == '\r' || *pos_ == '\t')) ++pos_;
  }
  bool take(char c) {
    if (pos_ == end_ || *pos_ != c) return false;
    ++pos_;
    return true;
  }
  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - pos_) < word.size() || std::string_view(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // A string at the position; `name` receives its raw text (with `escaped` telling whether it
  // held an escape).
  bool string(std::string_view& name, bool& escaped) {
    if (!take('"')) return false;
    const char* start = pos_;
    escaped = false;
    while (true) {
      while (pos_ != end_ && kPlainByte[static_cast<unsigned char>(*pos_)]) ++pos_;
      if (pos_ == end_) return false;
      if (*pos_ == '"') {
        name = std::string_view(start, static_cast<size_t>(pos_ - start));
        ++pos_;
        return true;
      }
      if (*pos_ != '\\' || end_ - pos_ < 2) return false;  // a control byte, a byte outside ASCII
      char e = pos_[1];
      if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
        return false;
      }
      escaped = true;
      pos_ += 2;
    }
  }
  bool digits() {
    const char* start = pos_;
    while (pos_ != end_ && *pos_ >= '0' && *pos_ <= '9') ++pos_;
    return pos_ != start;
  }
  bool number() {
    const char* start = pos_;
    take('-');
    if (take('0')) {
    } else if (pos_ != end_ && *pos_ >= '1' && *pos_ <= '9') {
      digits();
    } else {
      return false;
    }
    if (take('.') && !digits()) return false;
    if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) return false;
    return pos_ - start <= 30;
  }
  bool value(size_t depth) {
    if (pos_ == end_) return false;
    char c = *pos_;
    if (c == '{') return object(depth + 1);
    if (c == '[') return array(depth + 1);
    if (c == '"') {
      std::string_view ignored;
      bool escaped = false;
      return string(ignored, escaped);
    }
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return number();
  }
  bool array(size_t depth) {
    if (depth > kDepth) return false;
    ++pos_;
    skip_space();
    if (take(']')) return true;
    while (true) {
      skip_space();
      if (!value(depth)) return false;
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }
  // The number of distinct names. The program writes them in ascending order, which proves them
  // distinct without comparing each with all the others.
  static size_t distinct(std::vector<std::string_view>& names) {
    if (std::adjacent_find(names.begin(), names.end(), std::greater_equal<>()) == names.end()) return names.size();
    std::sort(names.begin(), names.end());
    return static_cast<size_t>(std::unique(names.begin(), names.end()) - names.begin());
  }
  // `depth` 1 is the top-level object; its `entries` object is depth 2, whose names are counted.
  bool object(size_t depth, std::vector<std::string_view>* names = nullptr) {
    if (depth > kDepth) return false;
    ++pos_;
    skip_space();
    if (take('}')) return true;
    while (true) {
      skip_space();
      std::string_view name;
      bool escaped = false;
      if (!string(name, escaped)) return false;
      if (escaped && (depth == 1 || names != nullptr)) return false;
      if (names != nullptr) names->push_back(name);
      skip_space();
      if (!take(':')) return false;
      skip_space();
      if (depth == 1 && name == "entries") {
        if (pos_ != end_ && *pos_ == '{') {
          std::vector<std::string_view> entries;
          if (!object(2, &entries)) return false;
          count_ = distinct(entries);
        } else {
          if (!value(depth)) return false;
          count_ = 0;
        }
      } else if (!value(depth)) {
        return false;
      }
      skip_space();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  const char* pos_;
  const char* end_;
  size_t count_ = 0;
};

// Follows the reader's events without building the document: the distinct member names of the
// top-level object's `entries` object (the last `entries` when it is given twice, 0 when it is no
// object). Nesting is limited as the document reader limits it.
class EntryCounter {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(number_integer_t) { return value(); }
  bool number_unsigned(number_unsigned_t) { return value(); }
  bool number_float(number_float_t, const string_t&) { return value(); }
  bool string(string_t&) { return value(); }
  bool binary(binary_t&) { return value(); }
  bool start_object(size_t) { return open(true); }
  bool start_array(size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& name) {
    if (depth_ == 1) {
      at_entries_ = name == "entries";
    } else if (depth_ == 2 && in_entries_) {
      names_.insert(std::move(name));
    }
    return true;
  }
  bool parse_error(size_t, const std::string&, const std::exception&) { return false; }

  size_t count() const { return count_; }

 private:
  bool value() {
    if (depth_ == 1 && at_entries_) count_ = 0;
    at_entries_ = false;
    return true;
  }
  bool open(bool object) {
    if (depth_ >= util::kMaxJsonDepth) return false;
    if (depth_ == 1 && at_entries_) {
      in_entries_ = object;
      names_.clear();
      if (!object) count_ = 0;
    }
    at_entries_ = false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    if (depth_ == 1 && in_entries_) {
      count_ = names_.size();
      in_entries_ = false;
    }
    return true;
  }

  size_t depth_ = 0;
  bool at_entries_ = false;  // the last name read in the top-level object was `entries`
  bool in_entries_ = false;  // inside the top-level `entries` object
  std::unordered_set<std::string> names_;
  size_t count_ = 0;
};

struct LogLine {
  std::string hash;
  std::string committed;
};

// The path is a file name, never a glob: "b[1].json" must not pull in the commits of "b1.json".
std::vector<LogLine> baseline_commits(const std::string& repo_root, const std::string& rel,
                                      const model::Environment& env) {
  std::vector<LogLine> commits;
  std::string text(util::trim(git_text(repo_root, {"--literal-pathspecs", "log", "--format=%H %cI", "--", rel}, env)));
  for (std::string_view line : util::split_lines(text)) {
    size_t space = line.find(' ');
    std::string hash(util::trim(line.substr(0, space)));
    if (hash.empty()) continue;
    std::string committed;
    if (space != std::string_view::npos) {
      std::string_view rest = line.substr(space + 1);
      committed = std::string(rest.substr(0, rest.find(' ')));
    }
    commits.push_back({std::move(hash), std::move(committed)});
  }
  return commits;
}

// Whether git prints the file's path as exactly this text: a path inside the repository with no
// empty, "." or ".." part, valid UTF-8 (the pass's output is read as such) without a replacement
// character (which an invalid name would be read as).
bool is_plain_path(std::string_view rel) {
  if (rel.empty() || !util::is_valid_utf8(rel) || rel.find("\xEF\xBF\xBD") != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    size_t slash = rel.find('/', start);
    std::string_view part = rel.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Whether `git log -- <file>` walks without following renames (log.follow false or unset); a
// walk that follows them is not the pass's to answer.
bool follows_no_renames(const std::string& repo_root, const model::Environment& env) {
  return util::trim(git_text(repo_root, {"config", "--type=bool", "--default=false", "--get", "log.follow"}, env)) ==
         "false";
}

// The commits `git log -- <rel>` lists, read off a pass that holds the whole history: in one line
// of commits, the walk lists those that change the file or anything below it (as a path limit
// matches), newest first. The first commit lists no file when git shows it without its changes
// (log.showRoot), so it is taken then too: where it does not hold the file, that version is missing
// and left out, as when the walk does not list it.
std::vector<LogLine> commits_from_pass(const History& history, const std::string& rel) {
  std::vector<LogLine> commits;
  auto names_file = [&](const std::string& path) {
    return path.starts_with(rel) && (path.size() == rel.size() || path[rel.size()] == '/');
  };
  for (size_t i = 0; i < history.commits.size(); ++i) {
    const HistoryCommit& commit = history.commits[i];
    bool first = i + 1 == history.commits.size();
    if ((first && commit.files.empty()) || std::ranges::any_of(commit.files, names_file)) {
      commits.push_back({commit.hash, commit.committed});
    }
  }
  return commits;
}

// The count of one version's content; nothing when it is missing or not JSON.
std::optional<size_t> count_version(std::optional<std::string_view> content) {
  if (!content) return std::nullopt;
  // The plain pass takes printable ASCII only, which is its own lossy form: the common case
  // needs no look at the encoding first.
  if (auto plain = PlainEntryCounter(*content).count()) return plain;
  if (util::is_valid_utf8(*content)) return count_baseline_entries(*content);
  return count_baseline_entries(util::to_lossy_utf8(*content));
}

// The entry counts of the versions (nothing for one missing or not JSON). One `git cat-file
// --batch` reads them all, each counted as it arrives, so a baseline committed hundreds of times
// costs one process instead of one `git show` each, and only one version is in memory at a time.
// When it fails (or a path cannot be fed to it) every version is read one by one (a failing git
// reads as a missing version).
std::vector<std::optional<size_t>> count_versions(const std::string& repo_root,
                                                  const std::vector<std::string>& revisions, const std::string& rel,
                                                  const model::Environment& env) {
  std::vector<std::optional<size_t>> counts(revisions.size());
  if (revisions.empty()) return counts;
  std::vector<std::string> names;
  names.reserve(revisions.size());
  for (const std::string& revision : revisions) names.push_back(revision + ":" + rel);
  auto visited = git::visit_blobs_by_name(
      names, repo_root, env,
      [&counts](size_t k, std::optional<std::string_view> blob) { counts[k] = count_version(blob); });
  if (visited) return counts;
  for (size_t k = 0; k < revisions.size(); ++k) {
    std::optional<std::string> content = content_at_revision(repo_root, revisions[k], rel, env);
    counts[k] = content ? count_version(*content) : std::nullopt;
  }
  return counts;
}

// The entry counts of the oldest and the newest version (revisions are newest first) when both
// are JSON; otherwise of every version, for the nearest ones that are.
std::vector<std::optional<size_t>> count_end_versions(const std::string& repo_root,
                                                      const std::vector<std::string>& revisions, const std::string& rel,
                                                      const model::Environment& env) {
  if (revisions.size() <= 2) return count_versions(repo_root, revisions, rel, env);
  std::vector<std::optional<size_t>> ends = count_versions(repo_root, {revisions.back(), revisions.front()}, rel, env);
  if (!ends[0] || !ends[1]) return count_versions(repo_root, revisions, rel, env);
  std::vector<std::optional<size_t>> counts(revisions.size());
  counts.back() = ends[0];
  counts.front() = ends[1];
  return counts;
}

}  // namespace

std::optional<size_t> count_baseline_entries(std::string_view text) {
  // The plain pass answers for the files tidewall writes itself. The counting reader follows the same parser with the
  // document reader's depth limit, so it accepts what the document reader accepts; a NUL byte (which that parser would
  // take for the end of the text) and any text it refuses are answered by the document reader itself, as the gate reads
  // baseline.json.
  if (auto plain = PlainEntryCounter(text).count()) return plain;
  if (text.find('\0') == std::string_view::npos) {
    // The reader reports every fault of the text through the counter's parse_error, never by
    // throwing; a refused text falls through to the document reader.
    EntryCounter counter;
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &counter)) return counter.count();
  }
  auto doc = util::parse_json(text);
  if (!doc) return std::nullopt;
  const nlohmann::json* entries = util::find_member(*doc, "entries");
  return entries != nullptr && entries->is_object() ? entries->size() : 0;
}

std::vector<BaselineSnapshot> baseline_history(const std::string& repo_root, const std::string& baseline_path,
                                               const model::Environment& env, const History* tip, Versions versions) {
  // A baseline kept outside the repository is passed on as written; git then finds nothing.
  auto inside = enumerate::relative_to(repo_root, baseline_path);
  std::string rel = inside ? *inside : baseline_path;
  if (inside) {
    while (rel.starts_with('/')) rel.erase(0, 1);
  }

  std::vector<LogLine> commits =
      tip != nullptr && tip->whole && inside && is_plain_path(rel) && follows_no_renames(repo_root, env)
          ? commits_from_pass(*tip, rel)
          : baseline_commits(repo_root, rel, env);
  std::vector<std::string> revisions;
  revisions.reserve(commits.size());
  for (const LogLine& commit : commits) revisions.push_back(commit.hash);
  std::vector<std::optional<size_t>> counts = versions == Versions::ends
                                                  ? count_end_versions(repo_root, revisions, rel, env)
                                                  : count_versions(repo_root, revisions, rel, env);

  std::vector<BaselineSnapshot> history;
  for (size_t i = commits.size(); i-- > 0;) {
    if (!counts[i]) continue;
    history.push_back({.hash = commits[i].hash, .committed = commits[i].committed, .entries = *counts[i]});
  }
  if (versions == Versions::ends && history.size() > 2) history.erase(history.begin() + 1, history.end() - 1);
  return history;
}

std::optional<double> parse_commit_time(std::string_view text) {
  std::optional<int64_t> millis = util::parse_time_stamp(text);
  if (!millis) return std::nullopt;
  return static_cast<double>(*millis);
}

}  // namespace tidewall::audit

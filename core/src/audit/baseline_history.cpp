#include "audit/baseline_history.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "audit/git_facts.hpp"
#include "enumerate/file_list.hpp"
#include "git/git.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::audit {
namespace {

// Revisions per `git grep` process: bounds the output held in memory at once (every line of
// every version comes back with its revision and path in front) and the argument list.
constexpr size_t kRevisionsPerGrep = 64;

struct LogLine {
  std::string hash;
  std::string committed;
};

// The path is a file name, never a glob: "b[1].json" must not pull in the commits of "b1.json".
std::vector<LogLine> baseline_commits(const std::string& repo_root, const std::string& rel) {
  std::vector<LogLine> commits;
  std::string text(util::trim(git_text(repo_root, {"--literal-pathspecs", "log", "--format=%H %cI", "--", rel})));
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

// One `git grep` over many revisions prints every line of the file at each of them, so a
// baseline committed hundreds of times costs a few processes instead of one `git show` each. The
// contents come back without their final line feed, which no JSON reader looks at. When grep
// itself fails the versions of that batch are read one by one. Each batch is counted before the
// next is read, so only one batch of versions is in memory at a time.
std::vector<std::optional<size_t>> count_versions(const std::string& repo_root,
                                                  const std::vector<std::string>& revisions, const std::string& rel) {
  std::vector<std::optional<size_t>> counts;
  counts.reserve(revisions.size());
  auto count = [](const std::optional<std::string>& content) -> std::optional<size_t> {
    if (!content) return std::nullopt;
    if (util::is_valid_utf8(*content)) return count_baseline_entries(*content);
    return count_baseline_entries(util::to_lossy_utf8(*content));
  };
  for (size_t start = 0; start < revisions.size(); start += kRevisionsPerGrep) {
    std::vector<std::string> batch(
        revisions.begin() + static_cast<std::ptrdiff_t>(start),
        revisions.begin() + static_cast<std::ptrdiff_t>(std::min(revisions.size(), start + kRevisionsPerGrep)));
    std::vector<std::string> args = {"--literal-pathspecs", "grep",        "--text", "--null", "--no-color",
                                     "--no-line-number",    "--no-column", "-e",     ""};
    args.insert(args.end(), batch.begin(), batch.end());
    args.insert(args.end(), {"--", rel});
    auto result = git::run_git(args, repo_root);
    // Status 1 means no revision had a line: every version was empty or absent.
    if (result && result->exit_code && (*result->exit_code == 0 || *result->exit_code == 1)) {
      for (const auto& content : split_grep_contents(result->out, batch, rel)) counts.push_back(count(content));
      continue;
    }
    for (const std::string& revision : batch) counts.push_back(count(content_at_revision(repo_root, revision, rel)));
  }
  return counts;
}

std::optional<int64_t> parse_field(std::string_view field, bool is_signed) {
  if (field.empty()) return std::nullopt;
  if (is_signed) {
    int32_t value = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
  }
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// The first three fields of `text` split at `sep`; nothing when one of them is missing or not
// a number.
std::optional<std::array<int64_t, 3>> three_fields(std::string_view text, char sep, bool first_signed) {
  std::array<int64_t, 3> values{};
  for (size_t i = 0; i < 3; ++i) {
    size_t end = text.find(sep);
    if (end == std::string_view::npos && i < 2) {
      // The last wanted field may run to the end; an earlier one may not.
      return std::nullopt;
    }
    auto value = parse_field(text.substr(0, end), i == 0 && first_signed);
    if (!value) return std::nullopt;
    values[i] = *value;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return values;
}

}  // namespace

std::vector<std::optional<std::string>> split_grep_contents(std::string_view output,
                                                            const std::vector<std::string>& revisions,
                                                            std::string_view path) {
  std::vector<std::string> prefixes;
  prefixes.reserve(revisions.size());
  for (const std::string& revision : revisions) prefixes.push_back(revision + ":" + std::string(path));
  std::unordered_map<std::string_view, size_t> index;
  for (size_t i = 0; i < prefixes.size(); ++i) index.emplace(prefixes[i], i);

  std::vector<std::optional<std::string>> contents(revisions.size());
  std::string_view last_prefix;
  std::optional<size_t> last;
  size_t pos = 0;
  while (pos < output.size()) {
    // A record is "{revision}:{path}", a NUL, then one line of the file up to its line feed.
    // Paths never hold a NUL and lines never hold a line feed, so a NUL inside a line is harmless.
    size_t nul = output.find('\0', pos);
    if (nul == std::string_view::npos) break;
    size_t eol = output.find('\n', nul + 1);
    if (eol == std::string_view::npos) eol = output.size();
    std::string_view prefix = output.substr(pos, nul - pos);
    // The lines of one revision come together, so the lookup is mostly skipped.
    if (prefix != last_prefix) {
      auto it = index.find(prefix);
      last = it == index.end() ? std::nullopt : std::optional<size_t>(it->second);
      last_prefix = prefix;
    }
    if (last) {
      std::optional<std::string>& content = contents[*last];
      if (content) {
        content->push_back('\n');
      } else {
        content.emplace();
      }
      content->append(output.substr(nul + 1, eol - nul - 1));
    }
    pos = eol + 1;
  }
  return contents;
}

std::optional<size_t> count_baseline_entries(std::string_view text) {
  // Read as the gate reads baseline.json, so a version counts exactly when the document reader
  // would accept it.
  auto doc = util::parse_json(text);
  if (!doc) return std::nullopt;
  const nlohmann::json* entries = util::find_member(*doc, "entries");
  return entries != nullptr && entries->is_object() ? entries->size() : 0;
}

std::vector<BaselineSnapshot> baseline_history(const std::string& repo_root, const std::string& baseline_path) {
  // A baseline kept outside the repository is passed on as written; git then finds nothing.
  auto inside = enumerate::relative_to(repo_root, baseline_path);
  std::string rel = inside ? *inside : baseline_path;
  if (inside) {
    while (rel.starts_with('/')) rel.erase(0, 1);
  }

  std::vector<LogLine> commits = baseline_commits(repo_root, rel);
  std::vector<std::string> revisions;
  revisions.reserve(commits.size());
  for (const LogLine& commit : commits) revisions.push_back(commit.hash);
  std::vector<std::optional<size_t>> counts = count_versions(repo_root, revisions, rel);

  std::vector<BaselineSnapshot> history;
  for (size_t i = commits.size(); i-- > 0;) {
    if (!counts[i]) continue;
    history.push_back({.hash = commits[i].hash, .committed = commits[i].committed, .entries = *counts[i]});
  }
  return history;
}

std::optional<double> parse_commit_time(std::string_view text) {
  text = util::trim(text);
  if (text.size() < 19) return std::nullopt;
  size_t zone = text.find('+');
  if (zone == std::string_view::npos) zone = text.find('Z');
  text = text.substr(0, zone);
  text = text.substr(0, text.find('.'));

  size_t t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  std::string_view date = text.substr(0, t);
  std::string_view time = text.substr(t + 1);
  time = time.substr(0, time.find('-'));

  auto ymd = three_fields(date, '-', true);
  auto hms = three_fields(time, ':', false);
  if (!ymd || !hms) return std::nullopt;
  auto [year, month, day] = *ymd;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  int64_t days = util::days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  int64_t seconds = days * 86400 + (*hms)[0] * 3600 + (*hms)[1] * 60 + (*hms)[2];
  return static_cast<double>(seconds) * 1000.0;
}

}  // namespace tidewall::audit

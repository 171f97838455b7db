#include "audit/history.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "audit/baseline_history.hpp"
#include "audit/git_facts.hpp"
#include "util/text.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::audit {
namespace {

constexpr char kFieldSeparator = '\x1f';

std::optional<int64_t> parse_seconds(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "YYYY-MM-DD" exactly: the window then ends with that whole day.
std::optional<int64_t> end_of_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](size_t pos, size_t len) { return parse_seconds(text.substr(pos, len)); };
  auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  std::optional<int64_t> days = util::days_since_epoch(*year, *month, *day);
  if (!days) return std::nullopt;
  return *days * kSecondsPerDay + kSecondsPerDay - 1;
}

std::vector<std::string> range_args(const AuditWindow& window) {
  std::vector<std::string> args = {fmt::format("--since=@{}", window.start_seconds())};
  if (window.end.seconds) args.push_back(fmt::format("--until=@{}", *window.end.seconds));
  return args;
}

// The commit at the window's end and its time: the end revision itself, or the newest commit
// before an end date.
void read_end_commit(const std::string& repo_root, const AuditWindow& window, const model::Environment& env,
                     History& history) {
  std::vector<std::string> args = {"log", "-1", "--format=%H%x1f%ct"};
  if (window.end.seconds) args.push_back(fmt::format("--until=@{}", *window.end.seconds));
  args.insert(args.end(), {"--end-of-options", window.end.revision, "--"});
  std::string text = git_text(repo_root, args, env);
  std::string_view line = util::trim(text);
  size_t sep = line.find(kFieldSeparator);
  if (sep == std::string_view::npos) return;
  history.head = std::string(line.substr(0, sep));
  history.last_commit_time = parse_seconds(line.substr(sep + 1));
  history.available = !history.head.empty();
}

std::unordered_set<std::string> tree_paths(const std::string& repo_root, const std::string& revision,
                                           const model::Environment& env) {
  std::unordered_set<std::string> paths;
  std::string text = git_text(repo_root, {"ls-tree", "-r", "-z", "--name-only", "--end-of-options", revision}, env);
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    if (end != 0) paths.emplace(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return paths;
}

// Whether the commits read are all there is from `head`: git skips merges but walks through
// them, and stops walking at the first commit older than the window, so a merge or an older commit
// anywhere leaves a commit whose parent is not the next one read.
bool is_whole_line(const std::vector<HistoryCommit>& commits, const std::string& head) {
  if (commits.empty() || commits.front().hash != head) return false;
  for (size_t i = 0; i + 1 < commits.size(); ++i) {
    if (commits[i].parents.size() != 1 || commits[i].parents.front() != commits[i + 1].hash) return false;
  }
  return commits.back().parents.empty();
}

}  // namespace

int64_t AuditWindow::start_seconds() const { return end_seconds() - static_cast<int64_t>(days) * kSecondsPerDay; }

std::string day_of(int64_t seconds) { return util::format_time_stamp(seconds * 1000).substr(0, 10); }

util::Result<WindowEnd> resolve_window_end(const std::string& repo_root, std::string_view text,
                                           const model::Environment& env) {
  std::string label(text);
  if (auto end = end_of_day(text)) return WindowEnd{.revision = "HEAD", .seconds = end, .label = label};
  if (text.find('T') != std::string_view::npos) {
    if (auto millis = parse_commit_time(text)) {
      return WindowEnd{.revision = "HEAD", .seconds = static_cast<int64_t>(*millis / 1000), .label = label};
    }
  }
  // A commit: the window ends with it, and its own time bounds the window.
  std::string line(util::trim(
      git_text(repo_root, {"log", "-1", "--format=%H%x1f%ct", "--end-of-options", label + "^{commit}", "--"}, env)));
  size_t sep = line.find(kFieldSeparator);
  if (!label.empty() && !label.starts_with('-') && sep != std::string::npos) {
    if (auto seconds = parse_seconds(std::string_view(line).substr(sep + 1))) {
      return WindowEnd{.revision = line.substr(0, sep), .seconds = seconds, .label = label};
    }
  }
  return std::unexpected(util::CoreError{
      util::CoreError::Kind::plain,
      fmt::format("--until must be a commit or a date (YYYY-MM-DD): {}", util::escape_controls(label))});
}

std::vector<HistoryCommit> parse_history_log(std::string_view text) {
  std::vector<HistoryCommit> commits;
  // Four separators a header: room for every commit at once instead of moving them at each growth.
  commits.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), kFieldSeparator)) / 4);
  std::string_view rest = text;
  bool header_next = false;
  bool first_path = false;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (header_next) {
      // "{hash}\x1f{time}\x1f{parents}\x1f{ISO time}\x1f{author}": a name may hold anything but a
      // NUL, so it comes last.
      HistoryCommit commit;
      size_t seps[4];
      size_t found = 0;
      for (size_t at = field.find(kFieldSeparator); at != std::string_view::npos && found < 4;
           at = field.find(kFieldSeparator, at + 1)) {
        seps[found++] = at;
      }
      commit.hash = std::string(field.substr(0, found == 0 ? std::string_view::npos : seps[0]));
      if (found == 4) {
        commit.time = parse_seconds(field.substr(seps[0] + 1, seps[1] - seps[0] - 1)).value_or(0);
        std::string_view parents = field.substr(seps[1] + 1, seps[2] - seps[1] - 1);
        while (!parents.empty()) {
          size_t space = parents.find(' ');
          if (space != 0) commit.parents.emplace_back(parents.substr(0, space));
          parents = space == std::string_view::npos ? std::string_view() : parents.substr(space + 1);
        }
        commit.committed = std::string(field.substr(seps[2] + 1, seps[3] - seps[2] - 1));
        commit.author = std::string(field.substr(seps[3] + 1));
      }
      commits.push_back(std::move(commit));
      header_next = false;
      first_path = true;
      continue;
    }
    // The format puts an empty field before each header, and no path is empty, so a header is
    // never mistaken for a path.
    if (field.empty()) {
      header_next = true;
      continue;
    }
    // git separates a commit's header from its paths with one line feed.
    if (first_path && field.front() == '\n') field.remove_prefix(1);
    first_path = false;
    if (!field.empty() && !commits.empty()) commits.back().files.emplace_back(field);
  }
  return commits;
}

History read_history(const std::string& repo_root, const AuditWindow& window, const model::Environment& env) {
  History history;
  read_end_commit(repo_root, window, env, history);
  if (!history.available) return history;
  // One pass for churn, recent churn, coupling and knowledge. With -z every path is printed
  // verbatim (never C-quoted); %aN resolves the author through .mailmap as `git shortlog` does;
  // merges list no files, and leaving them out keeps every measure on the same commits.
  std::vector<std::string> args = {"log", "--no-merges", "--name-only", "-z",
                                   "--format=%x00%H%x1f%ct%x1f%P%x1f%cI%x1f%aN"};
  for (std::string& arg : range_args(window)) args.push_back(std::move(arg));
  args.insert(args.end(), {"--end-of-options", history.head, "--"});
  // git bounds the walk by commit dates only approximately; the window is held exactly here.
  int64_t start = window.start_seconds();
  history.commits = parse_history_log(git_text(repo_root, args, env));
  std::erase_if(history.commits, [&](const HistoryCommit& commit) {
    return commit.time < start || (window.end.seconds && commit.time > *window.end.seconds);
  });
  history.whole = is_whole_line(history.commits, history.head);
  history.tree = tree_paths(repo_root, history.head, env);
  return history;
}

}  // namespace tidewall::audit

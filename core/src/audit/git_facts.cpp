#include "audit/git_facts.hpp"

#include <fmt/format.h>

#include "git/git.hpp"
#include "util/text.hpp"

namespace tidewall::audit {
namespace {

// With -z git prints every path verbatim and ends it with a NUL, instead of C-quoting a path
// that holds a tab, a quote or a non-ASCII byte; the quoted form would match no file on disk.
// The format puts an empty field before each hash, and no path is empty, so a hash can never be
// mistaken for a path (a file may well be named like one).
std::vector<std::string> log_args(uint32_t days) {
  return {"log", since_arg(days), "--name-only", "-z", "--format=%x00%H"};
}

}  // namespace

std::string git_text(const std::string& repo_root, const std::vector<std::string>& args) {
  auto result = git::run_git(args, repo_root);
  if (!result || !result->succeeded()) return {};
  return util::to_lossy_utf8(result->out);
}

std::string since_arg(uint32_t days) { return fmt::format("--since={} days ago", days); }
std::string before_arg(uint32_t days) { return fmt::format("--before={} days ago", days); }

std::vector<CommitFileList> parse_commit_file_lists(const std::string& text) {
  std::vector<CommitFileList> commits;
  std::string_view rest = text;
  bool hash_next = false;
  bool first_path = false;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (hash_next) {
      commits.push_back({.hash = std::string(field), .files = {}});
      hash_next = false;
      first_path = true;
      continue;
    }
    if (field.empty()) {
      hash_next = true;
      continue;
    }
    // git separates a commit's header from its paths with one line feed.
    if (first_path && field.front() == '\n') field.remove_prefix(1);
    first_path = false;
    if (!field.empty() && !commits.empty()) commits.back().files.emplace_back(field);
  }
  return commits;
}

ChurnMap churn_by_path(const std::string& repo_root, uint32_t days) {
  ChurnMap churn;
  for (const CommitFileList& commit : parse_commit_file_lists(git_text(repo_root, log_args(days)))) {
    for (const std::string& path : commit.files) ++churn[path];
  }
  return churn;
}

std::vector<CommitFileList> commit_file_lists(const std::string& repo_root, uint32_t days) {
  return parse_commit_file_lists(git_text(repo_root, log_args(days)));
}

std::optional<std::string> window_start_revision(const std::string& repo_root, uint32_t days) {
  std::string hash(util::trim(git_text(repo_root, {"rev-list", "-1", before_arg(days), "HEAD"})));
  if (hash.empty()) return std::nullopt;
  return hash;
}

std::optional<std::string> content_at_revision(const std::string& repo_root, const std::string& revision,
                                               const std::string& path) {
  std::string text = git_text(repo_root, {"show", revision + ":" + path});
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> content_at_window_start(const std::string& repo_root, const std::string& path,
                                                   uint32_t days) {
  auto revision = window_start_revision(repo_root, days);
  if (!revision) return std::nullopt;
  return content_at_revision(repo_root, *revision, path);
}

std::vector<std::string> authors_of_path(const std::string& repo_root, const std::string& path, uint32_t days) {
  std::vector<std::string> names;
  // Literal: a directory such as "src/[id]" must not also match "src/i" and "src/d".
  std::string text = git_text(repo_root, {"--literal-pathspecs", "log", since_arg(days), "--format=%an", "--", path});
  for (std::string_view line : util::split_lines(text)) {
    std::string_view name = util::trim(line);
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

}  // namespace tidewall::audit

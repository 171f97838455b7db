#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tidewall::audit {

// Every question the audit puts to the repository's history. None of them fails: a missing git,
// a directory that is not a repository or an unknown path give empty answers, and the measures
// turn those into notices or shorter sections.

// Commits of the window that touched each path, keyed by the path as it is in the tree.
using ChurnMap = std::unordered_map<std::string, uint32_t>;

// The files one commit touched, in git's order; a merge lists none.
struct CommitFileList {
  std::string hash;
  std::vector<std::string> files;
};

// git's standard output (invalid UTF-8 replaced) when it ran in the repository root and exited 0;
// the empty text otherwise. Standard error is never shown.
std::string git_text(const std::string& repo_root, const std::vector<std::string>& args);

// "--since={days} days ago" and "--before={days} days ago", each one argument.
std::string since_arg(uint32_t days);
std::string before_arg(uint32_t days);

ChurnMap churn_by_path(const std::string& repo_root, uint32_t days);

// Newest commit first, commits without files included.
std::vector<CommitFileList> commit_file_lists(const std::string& repo_root, uint32_t days);

// The newest commit older than the window, or nothing when the history begins inside it.
std::optional<std::string> window_start_revision(const std::string& repo_root, uint32_t days);

// The file's content at `revision`; nothing when it did not exist there or was empty.
std::optional<std::string> content_at_revision(const std::string& repo_root, const std::string& revision,
                                               const std::string& path);

// What the file held when the window began: both steps above.
std::optional<std::string> content_at_window_start(const std::string& repo_root, const std::string& path,
                                                   uint32_t days);

// One author name per commit of the window that touched `path`, newest first. The text goes to
// git as it stands and is never read as a glob, so an area label that names no directory (such
// as "src/(root)") yields no names.
std::vector<std::string> authors_of_path(const std::string& repo_root, const std::string& path, uint32_t days);

// Splits `git log -z --name-only --format=%x00%H` output into commits. Exposed for tests.
std::vector<CommitFileList> parse_commit_file_lists(const std::string& text);

}  // namespace tidewall::audit

/*
 * Answers the audit's side questions to git through git_text, which runs git in the repository
 * root and turns any failure into empty text, so every caller reads an empty answer as nothing.
 * churn_since counts per-path commits from the history already read, window_start_commit skips a
 * git walk when that history already shows there is no older commit, and content_at_revision reads
 * one file at a revision.
 */
#include "audit/git_facts.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "git/git.hpp"
#include "util/text.hpp"

namespace tidewall::audit {

std::string git_text(const std::string& repo_root, const std::vector<std::string>& args,
                     const model::Environment& env) {
  auto result = git::run_git(args, repo_root, env);
  // A failed launch and a non-zero exit both give the empty text.
  if (!result || !result->succeeded()) return {};
  // Valid text, the usual answer, is kept as it came instead of being copied byte by byte.
  if (util::is_valid_utf8(result->out)) return std::move(result->out);
  return util::to_lossy_utf8(result->out);
}

ChurnMap churn_since(const History& history, int64_t since) {
  ChurnMap churn;
  for (const HistoryCommit& commit : history.commits) {
    // Commits before `since` are skipped, and each remaining commit adds one to every path it
    // lists.
    if (commit.time < since) continue;
    for (const std::string& path : commit.files) ++churn[path];
  }
  return churn;
}

std::optional<std::string> window_start_revision(const std::string& repo_root, const std::string& head, int64_t start,
                                                 const model::Environment& env) {
  std::string hash(util::trim(git_text(
      repo_root, {"rev-list", "-1", fmt::format("--before=@{}", start), "--end-of-options", head, "--"}, env)));
  if (hash.empty()) return std::nullopt;
  return hash;
}

std::optional<std::string> window_start_commit(const std::string& repo_root, const History& history, int64_t start,
                                               const model::Environment& env) {
  // Only a pass holding every commit from head, all of them newer than start, shows there is no
  // older commit; otherwise git is asked.
  bool all_after = std::ranges::all_of(history.commits, [&](const HistoryCommit& c) { return c.time > start; });
  if (history.whole && all_after) return std::nullopt;
  return window_start_revision(repo_root, history.head, start, env);
}

std::optional<std::string> content_at_revision(const std::string& repo_root, const std::string& revision,
                                               const std::string& path, const model::Environment& env) {
  std::string text = git_text(repo_root, {"show", revision + ":" + path}, env);
  // A path missing at the revision makes git fail, and an empty file prints nothing; both become
  // nothing.
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace tidewall::audit

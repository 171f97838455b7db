#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "audit/history.hpp"

namespace tidewall::audit {

// The questions the audit puts to the repository besides the one history pass. None of them
// fails: a missing git, a directory that is not a repository or an unknown path give empty
// answers, and the measures turn those into notices or shorter sections.

// Commits that touched each path, keyed by the path as it is in the tree.
using ChurnMap = std::unordered_map<std::string, uint32_t>;

// git's standard output (invalid UTF-8 replaced) when it ran in the repository root and exited 0;
// the empty text otherwise. Standard error is never shown.
std::string git_text(const std::string& repo_root, const std::vector<std::string>& args, const model::Environment& env);

// The commits of the history at or after `since` (seconds) per path.
ChurnMap churn_since(const History& history, int64_t since);

// The newest commit reachable from `head` older than `start` (seconds), or nothing when the
// history begins inside the window.
std::optional<std::string> window_start_revision(const std::string& repo_root, const std::string& head, int64_t start,
                                                 const model::Environment& env);

// As window_start_revision from the history's end commit. A pass that holds the whole history
// (History::whole) with every commit after `start` answers without another walk: there is none.
std::optional<std::string> window_start_commit(const std::string& repo_root, const History& history, int64_t start,
                                               const model::Environment& env);

// The file's content at `revision`; nothing when it did not exist there or was empty.
std::optional<std::string> content_at_revision(const std::string& repo_root, const std::string& revision,
                                               const std::string& path, const model::Environment& env);

}  // namespace tidewall::audit

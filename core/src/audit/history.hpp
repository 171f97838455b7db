#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/environment.hpp"
#include "util/error.hpp"

namespace tidewall::audit {

inline constexpr int64_t kSecondsPerDay = 86'400;

// Where the audit's window ends: at the tip (HEAD, now), at a commit, or at a date.
struct WindowEnd {
  std::string revision = "HEAD";   // the commit the history is read from
  std::optional<int64_t> seconds;  // the window's last second; none: open, up to now
  std::string label;               // as the user wrote it, for the summary; empty at the tip
};

// The window's length when the command names none (`--since-days`).
inline constexpr uint32_t kDefaultWindowDays = 90;

// The days of the window and its end. `now` is the clock when the audit began (seconds).
struct AuditWindow {
  uint32_t days = kDefaultWindowDays;
  WindowEnd end;
  int64_t now = 0;

  // Seconds of the window's end: the given end, or now.
  int64_t end_seconds() const { return end.seconds.value_or(now); }
  // Seconds of the window's first moment.
  int64_t start_seconds() const;
};

// One commit of the window as the single history pass reads it. Merges are left out, so every
// measure counts the same commits.
struct HistoryCommit {
  std::string hash;
  int64_t time = 0;    // committer time, seconds since 1970
  std::string author;  // the author's name as .mailmap resolves it
  std::vector<std::string> files;
  std::vector<std::string> parents = {};  // full hashes, as the commit names them
  std::string committed = {};             // committer time in git's strict ISO 8601 form (%cI), zone as written
};

struct History {
  // git answered and the window's end names a commit: the repository has a history there.
  bool available = false;
  std::string head;                         // the commit at the window's end (full hash)
  std::optional<int64_t> last_commit_time;  // of that commit
  std::vector<HistoryCommit> commits;       // the window's commits but merges, newest first
  std::unordered_set<std::string> tree;     // the paths of the tree at the window's end
  // `commits` is every commit reachable from `head`: one line of commits without merges, each
  // one's parent the next one read, down to a first commit inside the window. Questions about the
  // whole history from `head` can then be answered from the pass instead of walking it again.
  bool whole = false;
};

// A --until text as a window end: a date (YYYY-MM-DD, the whole day counts, or a full time such
// as 2025-03-04T10:20:30Z, read as UTC) or a commit git knows. Anything else is an error whose
// detail says what is accepted.
[[nodiscard]] util::Result<WindowEnd> resolve_window_end(const std::string& repo_root, std::string_view text,
                                                         const model::Environment& env);

// The window's history in one `git log` pass (plus one look-up of the end commit and one listing
// of its tree). Never fails: without git or a commit the history is not available.
History read_history(const std::string& repo_root, const AuditWindow& window, const model::Environment& env);

// Splits `git log -z --name-only --format=%x00%H%x1f%ct%x1f%P%x1f%cI%x1f%aN` output into commits.
// Exposed for tests.
std::vector<HistoryCommit> parse_history_log(std::string_view text);

// "YYYY-MM-DD" of a time in seconds since 1970 (UTC).
std::string day_of(int64_t seconds);

}  // namespace tidewall::audit

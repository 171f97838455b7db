#pragma once

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>

#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::testing {

// Seconds since 1970, `days` days before now (negative: in the future).
inline long long epoch_days_ago(double days) {
  using namespace std::chrono;
  auto now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  return now - static_cast<long long>(days * 86400.0);
}

// Commits what is staged as `author`, with author and committer dates `days_ago` days before
// now, so a history can be laid out relative to an audit window.
inline void commit_at(const TempRepo& repo, double days_ago, std::string_view author, std::string_view message,
                      bool allow_empty = false) {
  std::string date = fmt::format("@{} +0000", epoch_days_ago(days_ago));
  ScopedEnv author_date("GIT_AUTHOR_DATE", date);
  ScopedEnv committer_date("GIT_COMMITTER_DATE", date);
  ScopedEnv author_name("GIT_AUTHOR_NAME", std::string(author));
  if (allow_empty) {
    repo.git({"commit", "-q", "--no-verify", "--allow-empty", "-m", std::string(message)});
  } else {
    repo.commit(message);
  }
}

// Writes, stages and commits one file.
inline void write_commit_at(const TempRepo& repo, std::string_view rel, std::string_view bytes, double days_ago,
                            std::string_view author = "Dev") {
  repo.write_and_stage(rel, bytes);
  commit_at(repo, days_ago, author, fmt::format("change {}", rel));
}

}  // namespace tidewall::testing

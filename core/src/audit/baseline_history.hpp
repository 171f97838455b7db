#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/environment.hpp"

namespace tidewall::audit {

// One committed version of the baseline file.
struct BaselineSnapshot {
  std::string hash;
  std::string committed;  // strict ISO 8601 commit time as git printed it; empty when missing
  size_t entries = 0;     // members of that version's `entries` object (0 when not an object)

  bool operator==(const BaselineSnapshot&) const = default;
};

struct History;

// Which committed versions baseline_history reads.
enum class Versions {
  all,   // every one
  ends,  // the oldest and the newest that parse as JSON: all the burn-down line needs
};

// The committed versions of the baseline file that parse as JSON, oldest first. A version that
// is not JSON is left out without a message; a file never committed gives an empty history.
// `tip`: the audit's history pass when its window ends at HEAD; when that pass holds the whole
// history (History::whole), the commits that changed the file are taken from it instead of from a
// walk of their own, with the same answer. With Versions::ends, the first and the last of that
// history only (one when it holds one): the two versions at the ends are read first, and the
// others only when one of those two is not JSON.
std::vector<BaselineSnapshot> baseline_history(const std::string& repo_root, const std::string& baseline_path,
                                               const model::Environment& env, const History* tip = nullptr,
                                               Versions versions = Versions::all);

// Milliseconds since 1970 of a commit time such as 2025-03-04T10:20:30+01:00, read as written
// (util::parse_time_stamp: the zone offset is dropped, not applied), as the figures computed from
// it want them. Nothing when the text is not such a time.
std::optional<double> parse_commit_time(std::string_view text);

// The number of distinct keys of the top-level `entries` object of a baseline version (0 when
// that member is missing or not an object); nothing when the text is not one JSON document.
std::optional<size_t> count_baseline_entries(std::string_view text);

}  // namespace tidewall::audit

#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tidewall::audit {

// The entry counts of the baseline's committed versions, kept in the cache directory between
// audits so that a version is read and counted once. A version is named by its commit's full hash
// with the file's path: the commit names its tree, the tree the file's content, so an answer never
// goes stale, and a rewritten history brings new hashes. Nothing stands for a version that is
// missing or not JSON.
using VersionCounts = std::unordered_map<std::string, std::optional<size_t>>;

inline constexpr std::string_view kCountCacheName = "baseline-versions.txt";

// Versions kept at most: the newest of a longer history are kept.
inline constexpr size_t kMaxCachedVersions = 100'000;

// The counts the file keeps for the path; none when the file is missing, unreadable, kept for
// another path or not in the form write_count_cache writes (it is then counted afresh, never
// trusted in part).
VersionCounts read_count_cache(const std::filesystem::path& file, std::string_view rel);

// Replaces the file (atomically) with the counts, newest first, at most kMaxCachedVersions of
// them. A failure is dropped: the next audit counts again. Nothing is written for a path holding
// a line break, which the file cannot name.
void write_count_cache(const std::filesystem::path& file, std::string_view rel,
                       const std::vector<std::pair<std::string, std::optional<size_t>>>& counts);

}  // namespace tidewall::audit

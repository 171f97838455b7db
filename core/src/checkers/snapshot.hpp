#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "util/error.hpp"

namespace tidewall::checkers {

// A copy of the index that the checkers read when the working tree holds changes that are not
// staged, so that they judge what will be committed. It lives in the cache directory and is kept
// from run to run: each update writes only the files whose staged content changed and removes
// the ones gone from the index, so tsc's build-info files (kept beside it) stay useful.
struct IndexSnapshot {
  std::filesystem::path tree;       // the index's files; node_modules links to the project's own
  std::filesystem::path configDir;  // the configuration folder's files, linked, with a cache of its own
};

// Brings the snapshot of the repository's index up to date. Never touches the working tree or the
// index: the staged contents are read with git cat-file.
[[nodiscard]] util::Result<IndexSnapshot> update_index_snapshot(const config::ResolvedConfig& config,
                                                                const model::Environment& env);

// The configuration the checkers run with in the snapshot: the repository root and the
// configuration folder point into it, everything else is the project's.
config::ResolvedConfig snapshot_config(const config::ResolvedConfig& config, const IndexSnapshot& snapshot);

// A path a tool reported while running in the snapshot, as a path of the repository: relative
// paths are already relative to the root; an absolute one inside the snapshot, or a relative one
// that climbs out of it into the repository, is made relative to the repository root.
std::string repository_path(std::string_view reported, const IndexSnapshot& snapshot, const std::string& repo_root);

}  // namespace tidewall::checkers

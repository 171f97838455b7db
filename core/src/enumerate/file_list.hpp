#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/resolved_config.hpp"
#include "git/git.hpp"
#include "model/environment.hpp"
#include "model/scope.hpp"

namespace tidewall::enumerate {

// One file a run looks at.
struct SourceFile {
  // Repository-relative, "/" separators, valid UTF-8 (invalid bytes replaced): the path that is
  // shown, matched against roots and globs, and fingerprinted.
  std::string path;
  // The same path as the file system spells it, relative to the repository root; its bytes are
  // not always UTF-8, and it is what a file is opened by.
  std::string disk;
  // Staged scope: the file is read from the index (what will be committed), not from the working
  // tree; `blob` is the staged object, absent for a deletion or anything that is not a regular
  // file (a symbolic link, a submodule), which has no text to read.
  bool fromIndex = false;
  std::optional<std::string> blob;
  bool deleted = false;  // a staged deletion: listed, with nothing to read

  bool operator==(const SourceFile&) const = default;
};

struct SourceList {
  std::vector<SourceFile> files;
  // Why the list may be short: a git that failed, a folder that could not be read. Empty when the
  // list is whole.
  std::vector<std::string> problems;
};

// The files that a run looks at, for the scope: see enumerate_files. `file` is the --file value as
// given (its bytes need not be UTF-8).
SourceList list_sources(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                        const std::optional<std::string>& file);

// The staged scope's list from git's staged entries (see git::staged_entries); a git that failed
// gives an empty list with the problem named.
SourceList staged_sources(const config::ResolvedConfig& config, util::Result<std::vector<git::StagedEntry>> staged);

// Repository-relative paths ("/" separators) that a run looks at. Never fails: every problem
// gives fewer or no paths.
//  - file: `file` (absolute, or relative to the working directory when that is a subfolder of the
//    repository and the file is there, else relative to the root; "." segments dropped and ".."
//    resolved against the text; an absolute path is compared with the root through symbolic links) when it
//    is a listed source file that exists inside the repository; a path that leaves the
//    repository, also through a symbolic link, gives nothing.
//  - staged: git's staged paths in git's order, deletions included.
//  - full: every regular file below the roots, sorted bytewise; overlapping roots list a
//    file twice.
std::vector<std::string> enumerate_files(const config::ResolvedConfig& config, const model::Environment& env,
                                         model::ScanScope scope, const std::optional<std::string>& file);

// "src/a.test.ts" and "src/a.test.tsx" are never scanned.
bool is_test_file(std::string_view rel);

// The path below `root` (whole components, "/" separators, invalid UTF-8 replaced), or nothing
// when the path is not inside it or climbs out of it through "..".
std::optional<std::string> relative_to(std::string_view root, std::string_view path);

}  // namespace tidewall::enumerate

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/resolved_config.hpp"
#include "model/scope.hpp"

namespace tidewall::enumerate {

// Repository-relative paths ("/" separators) that a run looks at. Never fails: every problem
// gives fewer or no paths.
//  - file: `file` (absolute or relative to the root) when it is a listed source file that
//    exists inside the repository; a path with ".." segments or one that a symbolic link
//    carries outside the repository gives nothing.
//  - staged: git's staged paths in git's order, deletions included.
//  - full: every regular file below the roots, sorted bytewise; overlapping roots list a
//    file twice.
std::vector<std::string> enumerate_files(const config::ResolvedConfig& config, model::ScanScope scope,
                                         const std::optional<std::string>& file);

// "src/a.test.ts" and "src/a.test.tsx" are never scanned.
bool is_test_file(std::string_view rel);

// The path below `root` (whole components, "/" separators, invalid UTF-8 replaced), or nothing
// when the path is not inside it or climbs out of it through "..".
std::optional<std::string> relative_to(std::string_view root, std::string_view path);

}  // namespace tidewall::enumerate

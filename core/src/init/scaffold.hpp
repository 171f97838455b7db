#pragma once

#include <filesystem>
#include <string>

#include "init/detect_stack.hpp"
#include "util/error.hpp"

namespace tidewall::init {

// The configuration file init writes for a detected stack (no comment lines).
std::string config_text(const StackProfile& profile);

// {"entries": [], "version": 1}, pretty-printed.
std::string empty_suppressions_text();

// The dependency-cruiser rules the depcruise checker reads (390 bytes).
std::string_view depcruise_template();

// The convention-sources document, pretty-printed with sorted keys.
std::string convention_sources_text(const ConventionSources& sources);

// Keeps the project's incident log out of `git add -A`.
std::string tidewall_gitignore_text();

// Creates the directory and its parents; io error "mkdir {path}: {cause}".
[[nodiscard]] util::Result<void> make_dirs(const std::filesystem::path& path);

// Writes the file atomically; io error "{label}: {cause}", where the label defaults to
// "write {path}".
[[nodiscard]] util::Result<void> write_scaffold_file(const std::filesystem::path& path, std::string_view bytes,
                                                     const std::string& label = {});

}  // namespace tidewall::init

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tidewall::checkers {

// Line `line` (1-based) of the file without its line ending; empty when unreadable or absent.
std::string source_line(const std::string& repo_root, std::string_view file, uint32_t line);

// The first 90 characters: the `message` of a checker violation.
std::string truncate_message(std::string_view text);

}  // namespace tidewall::checkers

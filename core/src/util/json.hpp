#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tidewall::util {

// Parses one JSON document (white space around it allowed). The error is the reader's
// description followed by " at line {line} column {column}".
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_json(std::string_view text);
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> parse_ordered_json(std::string_view text);

// Line and column (both 1-based, column counted in bytes) of a byte offset.
std::string json_position(std::string_view text, size_t byte_offset);

// Compact text; invalid UTF-8 inside strings is replaced rather than thrown.
std::string to_compact(const nlohmann::json& value);
std::string to_compact(const nlohmann::ordered_json& value);

// Two-space indentation and a final line feed: the form of files people read.
std::string to_pretty(const nlohmann::json& value);
std::string to_pretty(const nlohmann::ordered_json& value);

}  // namespace tidewall::util

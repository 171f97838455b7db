#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidewall::ratchet {

// A JSON value whose objects keep every member in file order, repeated keys included: the
// plain reader keeps only the last of two equal keys, and the files people edit by hand must
// refuse a field given twice instead of silently taking one of them.
struct JsonNode {
  enum class Kind { scalar, array, object };
  Kind kind = Kind::scalar;
  nlohmann::json scalar;  // null, boolean, number or string when kind is scalar
  std::vector<JsonNode> items;
  std::vector<std::pair<std::string, JsonNode>> members;
};

// Parses one JSON document. Containers nested `keep_depth` levels below the top (the top is
// level 0) keep only their kind, so a hostile file cannot make the tree arbitrarily deep. A
// syntax error reads as util::parse_json's: the reader's message, " at line L column C".
[[nodiscard]] std::expected<JsonNode, std::string> parse_json_records(std::string_view text, size_t keep_depth);

// The last member named `key`, as a plain reader would see it; nullptr when there is none.
const JsonNode* find_member(const JsonNode& object, std::string_view key);

// How a reader names a value it did not expect: "null", "boolean `true`", "integer `3`",
// "floating point `1.5`", "string \"x\"", "sequence" or "map".
std::string describe_unexpected(const JsonNode& node);

// A record of text fields, written either as an object (unknown members ignored, each field
// required and given once) or as an array holding exactly the fields in order.
struct RecordShape {
  std::string_view name;  // "BaselineEntry", named in the error texts
  std::span<const std::string_view> fields;
};

// The field texts in `shape.fields` order, or the first error: "missing field `x`",
// "duplicate field `x`", "invalid type: {found}, expected {expected}" or "invalid length {n},
// expected {what}".
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_text_record(const JsonNode& node,
                                                                                    const RecordShape& shape);

}  // namespace tidewall::ratchet

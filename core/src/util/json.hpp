#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

// The program's one way of reading and writing JSON. Documents from outside (files people edit,
// tool output) are parsed without exceptions and without recursion limits being left to the
// library; values are then read through the typed member readers below, so every reader treats a
// missing member, a member of the wrong kind and an out-of-range number the same way.
namespace tidewall::util {

// Deeper documents are refused: nothing the program reads nests more than a few levels, and a
// hostile file must not exhaust the stack of the writer that may serialise it later.
inline constexpr size_t kMaxJsonDepth = 512;

enum class DuplicateKeys { allow, refuse };

// How repeated member names are treated. A record (a struct of named fields) refuses a field given
// twice; a map keyed by data, such as the fingerprints of a baseline, takes the later member.
struct DuplicatePolicy {
  DuplicateKeys duplicates = DuplicateKeys::allow;
  // With refuse: the nesting depth (the top-level value is depth 1) of objects that are maps.
  std::optional<size_t> mapDepth;
};

// Parses one document (white space around it allowed). The error, of kind parse, is the
// reader's description followed by " at line {line} column {column}" (also for a number beyond
// the range of a double, such as 1e400); nesting deeper than kMaxJsonDepth is refused too. With
// DuplicateKeys::refuse a name given twice in one object is the error "duplicate field `{name}`";
// with allow, the later member wins.
[[nodiscard]] Result<nlohmann::json> parse_json(std::string_view text, DuplicatePolicy policy = {});
// The same, keeping every object's members in file order.
[[nodiscard]] Result<nlohmann::ordered_json> parse_ordered_json(std::string_view text, DuplicatePolicy policy = {});

// Compact text; invalid UTF-8 inside strings is replaced rather than thrown.
std::string to_compact(const nlohmann::json& value);
std::string to_compact(const nlohmann::ordered_json& value);

// Two-space indentation and a final line feed: the form of files people read.
std::string to_pretty(const nlohmann::json& value);
std::string to_pretty(const nlohmann::ordered_json& value);

// Lenient member readers for tool output and foreign documents: a member is returned only when
// `object` is an object that holds it with the expected kind; anything else reads as absent.
template <class Json>
const Json* find_member(const Json& object, std::string_view key);
template <class Json>
std::optional<std::string> text_member(const Json& object, std::string_view key);
// A non-negative integer, whether the document wrote it signed or unsigned.
template <class Json>
std::optional<uint64_t> unsigned_member(const Json& object, std::string_view key);
// A non-negative integer that fits 32 bits: the line numbers tools report.
template <class Json>
std::optional<uint32_t> line_member(const Json& object, std::string_view key);
// The text elements of an array member, in order; other elements are passed over.
template <class Json>
std::vector<std::string> text_array_member(const Json& object, std::string_view key);

// Strict readers for records the program keeps: an absent or null member is nothing, a member of
// another kind is the error "invalid type: {found}, expected {expected}".
template <class Json>
[[nodiscard]] Result<std::optional<std::string>> optional_text(const Json& object, std::string_view key);
template <class Json>
[[nodiscard]] Result<std::optional<uint32_t>> optional_u32(const Json& object, std::string_view key);
template <class Json>
[[nodiscard]] Result<std::optional<double>> optional_number(const Json& object, std::string_view key);

// A record of text fields, written either as an object (other members ignored, each field
// required) or as an array holding exactly the fields in order.
struct RecordShape {
  std::string_view name;  // "BaselineEntry", named in the error texts
  std::span<const std::string_view> fields;
};

// The field texts in `shape.fields` order, or the first error (kind parse): "missing field `x`",
// "invalid type: {found}, expected {expected}" or "invalid length {n}, expected {what}".
template <class Json>
[[nodiscard]] Result<std::vector<std::string>> read_text_record(const Json& value, const RecordShape& shape);

// How a reader names a value it did not expect: "null", "boolean `true`", "integer `3`",
// "floating point `1.5`", "string \"x\"", "sequence" or "map".
template <class Json>
std::string describe_unexpected(const Json& value);

}  // namespace tidewall::util

/*
 * Parses JSON text through the library's SAX interface into a plain or ordered document, and reads
 * typed members back out of parsed documents. parse_as rejects NUL bytes first, then feeds the
 * parser's events to DomBuilder. DomBuilder places each value into the innermost open container,
 * caps the nesting depth, can refuse repeated member names, and keeps the first error with a line
 * and column. The readers either treat an absent or mistyped member as missing, or build a parse
 * error from invalid_type and describe_unexpected that names the value found and the type
 * expected. The instantiations at the end provide every reader for both document types.
 */
#include "util/json.hpp"

#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace tidewall::util {
namespace {

// Line and column (both 1-based, the column counted in bytes) of a byte offset.
std::string position_text(std::string_view text, size_t byte_offset) {
  // An offset past the end is clamped, so the position then names the spot just after the last
  // byte.
  if (byte_offset > text.size()) byte_offset = text.size();
  size_t line = 1, column = 0;
  for (size_t i = 0; i < byte_offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return fmt::format(" at line {} column {}", line, column + 1);
}

// The library words its errors "[json.exception.parse_error.101] parse error at line 1, column 2:
// syntax error while parsing value - ..." or "[json.exception.out_of_range.406] number overflow
// parsing '1e400'"; the cause is what is left after the tag and the library's own location.
std::string describe(const std::exception& e) {
  std::string what = e.what();
  // The "[json.exception...] " tag is removed only when the text starts with "[" and holds "] ".
  if (size_t tag = what.find("] "); what.starts_with("[") && tag != std::string::npos) what.erase(0, tag + 2);
  if (what.starts_with("parse error")) {
    // Everything up to the first ": " goes, which drops the library's own location and leaves
    // "syntax error while parsing value - ..."; overflow messages keep their whole remaining text.
    if (size_t colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
  }
  return what;
}

// Builds the document from the parser's events without recursion, refusing documents nested
// deeper than kMaxJsonDepth and, when asked, a member name given twice in one object.
template <class Json>
class DomBuilder {
 public:
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;

  DomBuilder(std::string_view text, DuplicatePolicy policy) : text_(text), policy_(policy) {}

  // Each handler returns true to let the parse go on; returning false stops it, with error_ set
  // wherever there is a reason to give.
  bool null() { return value(Json(nullptr)); }
  bool boolean(bool v) { return value(Json(v)); }
  bool number_integer(number_integer_t v) { return value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return value(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return value(Json(v)); }
  bool string(string_t& v) { return value(Json(std::move(v))); }
  bool binary(binary_t&) { return value(Json(nullptr)); }  // never produced by a text document
  bool start_object(size_t) { return open(Json::object()); }
  bool start_array(size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // A key event only comes inside an object, so objects_.back() is that object. The name waits in
  // key_ until its value arrives, and the positions that place() fills are what reveal a repeat.
  bool key(string_t& name) {
    OpenObject& object = objects_.back();
    if (object.refuseRepeats && object.positions.contains(name)) {
      error_ = fmt::format("duplicate field `{}`", name);
      return false;
    }
    key_ = std::move(name);
    return true;
  }
  bool parse_error(size_t position, const std::string&, const std::exception& e) {
    // One byte is taken off the parser's position before it becomes a line and column; a position
    // of 0 stays 0.
    error_ = describe(e) + position_text(text_, position == 0 ? 0 : position - 1);
    return false;
  }

  const std::string& error() const { return error_; }
  // Moves the root out, so it is meant to be called once, after a successful parse.
  Json take() { return std::move(root_); }

 private:
  // Only the innermost open container grows, so the pointers to it and its ancestors stay valid.
  Json* place(Json v) {
    // With nothing open, the value becomes the root; if it is a container, open() keeps the
    // returned pointer in open_.
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_object()) {
      auto& members = parent.template get_ref<typename Json::object_t&>();
      // try_emplace records the next member index only for a new name. For a repeat that key()
      // allowed, `known` points at the index of the first member with that name.
      auto [known, added] = objects_.back().positions.try_emplace(key_, members.size());
      if constexpr (std::is_same_v<Json, nlohmann::ordered_json>) {
        // The ordered map finds a name by walking its members; a map of thousands of members (a
        // baseline's entries) would take quadratic time. The positions say where a name is.
        using Members = typename Json::object_t::Container;
        Members& list = members;
        // A repeated name overwrites the value in its first occurrence's slot, so the last value
        // wins without the member moving.
        if (!added) {
          Json& slot = list[known->second].second;
          slot = std::move(v);
          return &slot;
        }
        // key_ is moved from here; the next key event fills it again.
        list.emplace_back(std::move(key_), std::move(v));
        return &list.back().second;
      } else {
        // The unordered map's operator[] replaces an earlier member of the same name. Positions
        // were still recorded above, because key() relies on them to find repeats.
        Json& slot = members[key_];
        slot = std::move(v);
        return &slot;
      }
    }
    // In an array the value is appended, and back() is the element just added.
    parent.push_back(std::move(v));
    return &parent.back();
  }
  bool value(Json v) {
    place(std::move(v));
    return true;
  }
  bool open(Json container) {
    // open_ holds the containers already open, so a document may nest exactly kMaxJsonDepth
    // containers; the next one stops the parse.
    if (open_.size() >= kMaxJsonDepth) {
      error_ = fmt::format("nesting deeper than {} levels", kMaxJsonDepth);
      return false;
    }
    bool object = container.is_object();
    // The container is placed in its parent before its pointer is kept. By place()'s rule, that
    // pointer stays valid while deeper values are added.
    open_.push_back(place(std::move(container)));
    if (object) {
      // open_.size() is now this object's depth, with the root container counting as 1. Objects at
      // policy_.mapDepth accept repeated names even when the policy refuses them.
      bool refuse = policy_.duplicates == DuplicateKeys::refuse && policy_.mapDepth != open_.size();
      objects_.push_back(OpenObject{refuse, {}});
    }
    return true;
  }
  bool close() {
    // objects_ runs parallel to the objects in open_, so it is popped only when the container
    // being closed is an object.
    if (open_.back()->is_object()) objects_.pop_back();
    open_.pop_back();
    return true;
  }

  // Only a view: the text must outlive the builder, and it is used only to turn error offsets into
  // positions.
  std::string_view text_;
  DuplicatePolicy policy_;
  Json root_;
  std::vector<Json*> open_;
  // Per open object: where each name seen so far sits among its members, and whether a repeated
  // name is refused (otherwise the last value wins, in the first one's place).
  struct OpenObject {
    bool refuseRepeats;
    std::unordered_map<std::string, size_t> positions;
  };
  std::vector<OpenObject> objects_;
  std::string key_;
  std::string error_;
};

template <class Json>
Result<Json> parse_as(std::string_view text, DuplicatePolicy policy) {
  // The library's reader takes a NUL byte for the end of the input and would accept a document
  // followed by one and anything at all; JSON text never holds one.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(CoreError::parse("unexpected NUL byte" + position_text(text, nul)));
  }
  DomBuilder<Json> builder(text, policy);
  bool ok = false;
  try {
    // False means a handler stopped the parse or the parser reported an error through parse_error;
    // either way the reason is in builder.error() when one was set.
    ok = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& e) {
    // The parser reports its errors through the builder; this is only a last resort.
    return std::unexpected(CoreError::parse(describe(e)));
  }
  // "invalid JSON" covers a stop that left no error text behind.
  if (!ok) return std::unexpected(CoreError::parse(builder.error().empty() ? "invalid JSON" : builder.error()));
  return builder.take();
}

std::string float_text(double value) {
  std::string text = fmt::format("{}", value);
  // An integral value prints without a point, so it gets ".0": 3 becomes "3.0". Texts holding an
  // exponent, or the 'n' of "inf" and "nan", are left as they are.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // 3 is written 3.0
  return text;
}

// Escapes the way the error texts have always shown strings: quotes, backslashes and control
// characters escaped, everything else as it is.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out += "\"";
  return out;
}

template <class Json>
CoreError invalid_type(const Json& value, std::string_view expected) {
  // Gives texts such as "invalid type: integer `5`, expected a string".
  return CoreError::parse(fmt::format("invalid type: {}, expected {}", describe_unexpected(value), expected));
}

template <class Json>
Result<std::vector<std::string>> read_object_record(const Json& value, const RecordShape& shape) {
  std::vector<std::string> record;
  // Fields are read in the shape's order; the first missing or non-string field ends the read with
  // an error, and members the shape does not name are ignored.
  for (std::string_view field : shape.fields) {
    const Json* member = find_member(value, field);
    if (member == nullptr) return std::unexpected(CoreError::parse(fmt::format("missing field `{}`", field)));
    if (!member->is_string()) return std::unexpected(invalid_type(*member, "a string"));
    record.push_back(member->template get<std::string>());
  }
  return record;
}

template <class Json>
Result<std::vector<std::string>> read_array_record(const Json& value, const RecordShape& shape) {
  std::vector<std::string> record;
  for (size_t i = 0; i < shape.fields.size(); ++i) {
    // A short array fails at the first absent index, e.g. two items for a three-field shape X give
    // "invalid length 2, expected struct X with 3 elements".
    if (i >= value.size()) {
      return std::unexpected(CoreError::parse(fmt::format("invalid length {}, expected struct {} with {} elements",
                                                          value.size(), shape.name, shape.fields.size())));
    }
    const Json& item = value[i];
    if (!item.is_string()) return std::unexpected(invalid_type(item, "a string"));
    record.push_back(item.template get<std::string>());
  }
  // An array that is too long is reported only after its leading fields are read, so a non-string
  // among them is reported first.
  if (value.size() > shape.fields.size()) {
    return std::unexpected(
        CoreError::parse(fmt::format("invalid length {}, expected fewer elements in array", value.size())));
  }
  return record;
}

}  // namespace

Result<nlohmann::json> parse_json(std::string_view text, DuplicatePolicy policy) {
  return parse_as<nlohmann::json>(text, policy);
}

Result<nlohmann::ordered_json> parse_ordered_json(std::string_view text, DuplicatePolicy policy) {
  return parse_as<nlohmann::ordered_json>(text, policy);
}

std::string to_compact(const nlohmann::json& value) {
  // The -1 indent gives compact output. Invalid UTF-8 in strings is written as replacement
  // characters instead of throwing, and non-ASCII text is not escaped.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
std::string to_compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
std::string to_pretty(const nlohmann::json& value) {
  // Two-space indent, with a trailing newline so the text can be written straight to a file.
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
std::string to_pretty(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

template <class Json>
const Json* find_member(const Json& object, std::string_view key) {
  // Any non-object gives nullptr, so every reader treats a member of an array or a scalar as
  // absent.
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

template <class Json>
std::optional<std::string> text_member(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->template get<std::string>();
}

template <class Json>
std::optional<uint64_t> unsigned_member(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr || !member->is_number_integer()) return std::nullopt;
  // Values stored as unsigned are read directly; signed ones only when they are not negative.
  // Floats are not integers here, so 3.0 gives nullopt.
  if (member->is_number_unsigned()) return member->template get<uint64_t>();
  auto value = member->template get<int64_t>();
  if (value < 0) return std::nullopt;
  return static_cast<uint64_t>(value);
}

template <class Json>
std::optional<uint32_t> line_member(const Json& object, std::string_view key) {
  auto value = unsigned_member(object, key);
  // Values above the 32-bit range, such as 4294967296, count as absent instead of wrapping.
  if (!value || *value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

template <class Json>
std::vector<std::string> text_array_member(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  const Json* member = find_member(object, key);
  if (member == nullptr || !member->is_array()) return out;
  for (const Json& item : *member) {
    // Items that are not strings are skipped without an error; an absent or non-array member gives
    // an empty list.
    if (item.is_string()) out.push_back(item.template get<std::string>());
  }
  return out;
}

template <class Json>
Result<std::optional<std::string>> optional_text(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  // Absent and null both mean "not given"; any other non-string is an error, unlike text_member.
  if (member == nullptr || member->is_null()) return std::optional<std::string>();
  if (!member->is_string()) return std::unexpected(invalid_type(*member, "a string"));
  return std::optional<std::string>(member->template get<std::string>());
}

template <class Json>
Result<std::optional<uint32_t>> optional_u32(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr || member->is_null()) return std::optional<uint32_t>();
  // Only values stored as unsigned pass, so negative integers and floats such as 3.0 are refused
  // along with values above the 32-bit range.
  if (!member->is_number_unsigned() || member->template get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
    return std::unexpected(invalid_type(*member, "u32"));
  }
  return std::optional<uint32_t>(static_cast<uint32_t>(member->template get<uint64_t>()));
}

template <class Json>
Result<std::optional<double>> optional_number(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr || member->is_null()) return std::optional<double>();
  // Any number, integer or float, is accepted and converted to double.
  if (!member->is_number()) return std::unexpected(invalid_type(*member, "f64"));
  return std::optional<double>(member->template get<double>());
}

template <class Json>
Result<std::vector<std::string>> read_text_record(const Json& value, const RecordShape& shape) {
  // An object is matched by field name and an array by position; any other value is reported as
  // not the named struct.
  if (value.is_object()) return read_object_record(value, shape);
  if (value.is_array()) return read_array_record(value, shape);
  return std::unexpected(invalid_type(value, fmt::format("struct {}", shape.name)));
}

template <class Json>
std::string describe_unexpected(const Json& value) {
  // Names the value the way the error texts show it, e.g. "floating point `3.0`" or "string
  // \"hi\"".
  if (value.is_array()) return "sequence";
  if (value.is_object()) return "map";
  if (value.is_boolean()) return fmt::format("boolean `{}`", value.template get<bool>());
  // Unsigned is tested before signed because is_number_integer is true for both.
  if (value.is_number_unsigned()) return fmt::format("integer `{}`", value.template get<uint64_t>());
  if (value.is_number_integer()) return fmt::format("integer `{}`", value.template get<int64_t>());
  if (value.is_number_float()) return fmt::format("floating point `{}`", float_text(value.template get<double>()));
  if (value.is_string()) return "string " + quoted_text(value.template get_ref<const std::string&>());
  return "null";
}

// Explicit instantiations give other translation units each reader for both document types, since
// the template bodies are in this file.
#define TIDEWALL_JSON_READERS(Json)                                                            \
  template const Json* find_member(const Json&, std::string_view);                             \
  template std::optional<std::string> text_member(const Json&, std::string_view);              \
  template std::optional<uint64_t> unsigned_member(const Json&, std::string_view);             \
  template std::optional<uint32_t> line_member(const Json&, std::string_view);                 \
  template std::vector<std::string> text_array_member(const Json&, std::string_view);          \
  template Result<std::optional<std::string>> optional_text(const Json&, std::string_view);    \
  template Result<std::optional<uint32_t>> optional_u32(const Json&, std::string_view);        \
  template Result<std::optional<double>> optional_number(const Json&, std::string_view);       \
  template Result<std::vector<std::string>> read_text_record(const Json&, const RecordShape&); \
  template std::string describe_unexpected(const Json&);

TIDEWALL_JSON_READERS(nlohmann::json)
TIDEWALL_JSON_READERS(nlohmann::ordered_json)

#undef TIDEWALL_JSON_READERS

}  // namespace tidewall::util

/*
 * Reads JSON text into a JsonNode tree, reads records of text fields out of it, and words errors
 * about wrong types. parse_json_records lets util::parse_json judge the syntax first, then replays
 * the text as SAX events into TreeBuilder. TreeBuilder keeps a stack of open containers plus a
 * count of levels being dropped. Object members keep file order and repeats, so find_member picks
 * the last of a name. read_text_record takes a record as an object of named text fields or as an
 * array of texts in field order.
 */
#include "ratchet/json_records.hpp"

#include <fmt/format.h>

#include <optional>

#include "util/json.hpp"

namespace tidewall::ratchet {
namespace {

using nlohmann::json;

// Builds a JsonNode tree from nlohmann's SAX events.
class TreeBuilder {
 public:
  // keep_depth counts the container levels whose children are kept: with 2, the root and the
  // containers directly in it keep their children, and a container opened inside those is placed
  // but stays empty.
  explicit TreeBuilder(size_t keep_depth) : keep_depth_(keep_depth) {}

  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(json::number_integer_t value) { return scalar(value); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return scalar(value); }
  bool string(json::string_t& value) { return scalar(value); }
  bool binary(json::binary_t&) { return scalar(nullptr); }
  bool start_object(size_t) { return open(JsonNode::Kind::object); }
  bool end_object() { return close(); }
  bool start_array(size_t) { return open(JsonNode::Kind::array); }
  bool end_array() { return close(); }
  // Keys met while skipping are dropped; the next key at a kept level sets key_ before place reads
  // it.
  bool key(json::string_t& name) {
    if (skipped_ == 0) key_ = name;
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  JsonNode take_root() { return std::move(root_); }

 private:
  bool scalar(json value) {
    if (skipped_ > 0) return true;
    JsonNode node;
    node.scalar = std::move(value);
    place(std::move(node));
    return true;
  }

  bool open(JsonNode::Kind kind) {
    // Each container opened inside a dropped one deepens the count, so only the dropped
    // container's own end resumes building.
    if (skipped_ > 0) {
      ++skipped_;
      return true;
    }
    JsonNode node;
    node.kind = kind;
    bool keep_children = open_.size() < keep_depth_;
    JsonNode* placed = place(std::move(node));
    if (keep_children) {
      open_.push_back(placed);
    } else {
      // The container itself stays in the tree, empty, so a record reader can still name its kind.
      skipped_ = 1;
    }
    return true;
  }

  bool close() {
    if (skipped_ > 0) {
      --skipped_;
    } else if (!open_.empty()) {
      open_.pop_back();
    }
    return true;
  }

  // Only the innermost open container grows, so pointers to it and its ancestors stay valid.
  JsonNode* place(JsonNode node) {
    if (open_.empty()) {
      root_ = std::move(node);
      return &root_;
    }
    JsonNode* parent = open_.back();
    if (parent->kind == JsonNode::Kind::object) {
      // key_ holds the name from the latest key event, which the SAX parser sends just before the
      // member's value.
      parent->members.emplace_back(key_, std::move(node));
      return &parent->members.back().second;
    }
    parent->items.push_back(std::move(node));
    return &parent->items.back();
  }

  size_t keep_depth_;
  JsonNode root_;
  std::vector<JsonNode*> open_;
  size_t skipped_ = 0;  // nesting inside a container whose children are dropped
  std::string key_;
};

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

std::string float_text(double value) {
  std::string text = fmt::format("{}", value);
  // The n leaves inf and nan without the suffix, and an exponent form such as 1e+20 keeps its own.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // 3 is written 3.0
  return text;
}

// For example, a boolean met where text was wanted reads "invalid type: boolean `true`, expected a
// string".
std::string invalid_type(const JsonNode& node, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_unexpected(node), expected);
}

std::expected<std::vector<std::string>, std::string> read_object_record(const JsonNode& node,
                                                                        const RecordShape& shape) {
  // Members are matched to fields by name and unknown ones ignored; a repeated or non-text field
  // fails at once, in member order, before any missing field is reported. With fields ruleId and
  // file, {"ruleId":"x"} gives "missing field `file`".
  std::vector<std::optional<std::string>> values(shape.fields.size());
  for (const auto& [key, value] : node.members) {
    size_t index = 0;
    while (index < shape.fields.size() && shape.fields[index] != key) ++index;
    if (index == shape.fields.size()) continue;
    if (values[index]) return std::unexpected(fmt::format("duplicate field `{}`", key));
    if (!value.scalar.is_string()) return std::unexpected(invalid_type(value, "a string"));
    values[index] = value.scalar.get<std::string>();
  }
  std::vector<std::string> record;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) return std::unexpected(fmt::format("missing field `{}`", shape.fields[i]));
    record.push_back(std::move(*values[i]));
  }
  return record;
}

std::expected<std::vector<std::string>, std::string> read_array_record(const JsonNode& node, const RecordShape& shape) {
  std::vector<std::string> record;
  for (size_t i = 0; i < shape.fields.size(); ++i) {
    // Items are checked in field order, so a non-text item fails before a too-long array does. A
    // one-item array against two fields gives "invalid length 1, expected struct", then the
    // shape's name, then "with 2 elements".
    if (i >= node.items.size()) {
      return std::unexpected(fmt::format("invalid length {}, expected struct {} with {} elements", node.items.size(),
                                         shape.name, shape.fields.size()));
    }
    const JsonNode& item = node.items[i];
    if (!item.scalar.is_string()) return std::unexpected(invalid_type(item, "a string"));
    record.push_back(item.scalar.get<std::string>());
  }
  if (node.items.size() > shape.fields.size()) {
    return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", node.items.size()));
  }
  return record;
}

}  // namespace

std::expected<JsonNode, std::string> parse_json_records(std::string_view text, size_t keep_depth) {
  // The plain reader settles syntax, so both readers report a broken file the same way.
  auto checked = util::parse_json(text);
  if (!checked) return std::unexpected(checked.error());
  TreeBuilder builder(keep_depth);
  json::sax_parse(text.begin(), text.end(), &builder);
  return builder.take_root();
}

// Every member is scanned and the last one of that name wins, as in a map that overwrites; nullptr
// when none matches.
const JsonNode* find_member(const JsonNode& object, std::string_view key) {
  const JsonNode* found = nullptr;
  for (const auto& [name, value] : object.members) {
    if (name == key) found = &value;
  }
  return found;
}

std::string describe_unexpected(const JsonNode& node) {
  if (node.kind == JsonNode::Kind::array) return "sequence";
  if (node.kind == JsonNode::Kind::object) return "map";
  const json& v = node.scalar;
  if (v.is_boolean()) return fmt::format("boolean `{}`", v.get<bool>());
  // Unsigned is tested first because nlohmann's is_number_integer also holds for unsigned values,
  // which would otherwise be read back as signed.
  if (v.is_number_unsigned()) return fmt::format("integer `{}`", v.get<json::number_unsigned_t>());
  if (v.is_number_integer()) return fmt::format("integer `{}`", v.get<json::number_integer_t>());
  if (v.is_number_float()) return fmt::format("floating point `{}`", float_text(v.get<double>()));
  if (v.is_string()) return "string " + quoted_text(v.get_ref<const std::string&>());
  return "null";
}

std::expected<std::vector<std::string>, std::string> read_text_record(const JsonNode& node, const RecordShape& shape) {
  switch (node.kind) {
    case JsonNode::Kind::object:
      return read_object_record(node, shape);
    case JsonNode::Kind::array:
      return read_array_record(node, shape);
    case JsonNode::Kind::scalar:
      break;
  }
  // A scalar where a record was wanted, such as the text "x", gives "invalid type: string "x",
  // expected struct" followed by the shape's name.
  return std::unexpected(invalid_type(node, fmt::format("struct {}", shape.name)));
}

}  // namespace tidewall::ratchet

#include "util/json.hpp"

#include <fmt/format.h>

namespace tidewall::util {
namespace {

// nlohmann's messages look like "[json.exception.parse_error.101] parse error at line 1,
// column 2: syntax error while parsing value - unexpected end of input; expected ..."; keep
// only the cause after the last ": " of the location prefix.
std::string describe(const nlohmann::json::parse_error& e) {
  std::string what = e.what();
  size_t colon = what.find(": ");
  if (colon != std::string::npos) what = what.substr(colon + 2);
  return what;
}

template <class Json>
std::expected<Json, std::string> parse_as(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    size_t offset = e.byte == 0 ? 0 : e.byte - 1;
    return std::unexpected(describe(e) + json_position(text, offset));
  } catch (const nlohmann::json::exception& e) {
    // A number beyond the range of a double ("1e400") is refused with an out_of_range error
    // instead of a parse error; the document is as unusable as a malformed one.
    std::string what = e.what();
    size_t bracket = what.find("] ");
    return std::unexpected(bracket == std::string::npos ? what : what.substr(bracket + 2));
  }
}

}  // namespace

std::string json_position(std::string_view text, size_t byte_offset) {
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

std::expected<nlohmann::json, std::string> parse_json(std::string_view text) { return parse_as<nlohmann::json>(text); }

std::expected<nlohmann::ordered_json, std::string> parse_ordered_json(std::string_view text) {
  return parse_as<nlohmann::ordered_json>(text);
}

std::string to_compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
std::string to_compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
std::string to_pretty(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
std::string to_pretty(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace tidewall::util

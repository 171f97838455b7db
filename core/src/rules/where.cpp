#include "rules/where.hpp"

namespace tidewall::rules {

std::optional<Where> parse_where(std::optional<std::string_view> text) {
  if (!text) return Where{};
  Where where{false, false, false};
  std::string_view rest = *text;
  while (true) {
    size_t comma = rest.find(',');
    std::string_view word = rest.substr(0, comma);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (word == "code") {
      where.code = true;
    } else if (word == "comments") {
      where.comments = true;
    } else if (word == "strings") {
      where.strings = true;
    } else if (word == "anywhere") {
      where = Where{};
    } else {
      return std::nullopt;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return where;
}

}  // namespace tidewall::rules

#pragma once

#include <optional>
#include <string_view>

namespace tidewall::rules {

// Where in a JavaScript or TypeScript text a rule's match may begin: in code, in comments, in the
// contents of string, template and regular-expression literals and JSX text. A rule's `where`
// member names one or more of "code", "comments", "strings", separated by ",", or "anywhere";
// without it a rule applies anywhere, as every rule did before the member existed.
struct Where {
  bool code = true;
  bool comments = true;
  bool strings = true;

  bool anywhere() const { return code && comments && strings; }
  bool operator==(const Where&) const = default;
};

// The places a `where` text names; nothing for a text with an unknown or empty word. Absent text
// means anywhere.
std::optional<Where> parse_where(std::optional<std::string_view> text);

}  // namespace tidewall::rules

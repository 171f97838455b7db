/*
 * Renders a CoreError as the text users see, prefixing a kind word for io, parse and tool, and
 * lets output streams print that same text.
 */
#include "util/error.hpp"

#include <ostream>

namespace tidewall::util {

std::string CoreError::text() const {
  switch (kind) {
    case Kind::io:
      return "io: " + detail;
    case Kind::parse:
      return "parse: " + detail;
    case Kind::tool:
      return "tool: " + detail;
    case Kind::plain:
      break;
  }
  return detail;
}

std::ostream& operator<<(std::ostream& out, const CoreError& error) { return out << error.text(); }

}  // namespace tidewall::util

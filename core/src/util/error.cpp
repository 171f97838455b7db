#include "util/error.hpp"

namespace tidewall::util {

std::string CoreError::text() const {
  switch (kind) {
    case Kind::io:
      return "io: " + detail;
    case Kind::parse:
      return "parse: " + detail;
    case Kind::tool:
      return "tool: " + detail;
  }
  return detail;
}

}  // namespace tidewall::util

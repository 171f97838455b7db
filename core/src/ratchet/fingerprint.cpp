#include "ratchet/fingerprint.hpp"

#include <string_view>

#include "util/sha.hpp"
#include "util/text.hpp"

namespace tidewall::ratchet {
namespace {

// A count or a duration inside a checker message changes from run to run; the finding does not.
// Only ASCII digits: other scripts' digits stay part of the text.
std::string collapse_digit_runs(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  bool in_run = false;
  for (char c : message) {
    bool digit = c >= '0' && c <= '9';
    if (!digit) {
      out.push_back(c);
    } else if (!in_run) {
      out.push_back('#');
    }
    in_run = digit;
  }
  return out;
}

}  // namespace

std::string line_hash(const model::Violation& v, const std::optional<std::string>& replacement_path) {
  // Hashed piece by piece: the line of a minified file can be megabytes, and joining the pieces
  // first copied it once more for every finding on it.
  const std::string message = collapse_digit_runs(v.message);
  return util::sha256_hex({v.engine, "|", v.ruleId, "|", replacement_path ? *replacement_path : v.file, "|", message,
                           "|", util::trim(v.snippet)})
      .substr(0, 16);
}

}  // namespace tidewall::ratchet

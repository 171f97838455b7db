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
  std::string joined;
  joined.append(v.engine).append("|");
  joined.append(v.ruleId).append("|");
  joined.append(replacement_path ? *replacement_path : v.file).append("|");
  joined.append(collapse_digit_runs(v.message)).append("|");
  joined.append(util::trim(v.snippet));
  return util::sha256_hex(joined).substr(0, 16);
}

}  // namespace tidewall::ratchet

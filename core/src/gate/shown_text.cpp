#include "gate/shown_text.hpp"

#include <array>

#include "util/text.hpp"

namespace tidewall::gate {
namespace {

constexpr std::string_view kMask = "****";

// The credential shapes of the live-secret rule: a vendor prefix, the characters a key is made
// of, and the length from which the rule calls it a key.
struct SecretShape {
  std::string_view prefix;
  bool (*key_char)(char);
  size_t min_run;
};

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum_dash(char c) { return is_alnum(c) || c == '_' || c == '-'; }

constexpr std::array<SecretShape, 4> kSecretShapes = {{
    {"sk_live_", is_alnum, 8},
    {"pk_live_", is_alnum, 8},
    {"whsec_", is_alnum, 8},
    {"AIza", is_alnum_dash, 30},
}};

// Length of the key that starts at `pos` with the given prefix and would be shown, or 0. A short
// run that reaches the end of the message is a key cut by the message limit, so it counts too.
size_t secret_run(std::string_view text, size_t pos, const SecretShape& shape) {
  if (text.substr(pos, shape.prefix.size()) != shape.prefix) return 0;
  size_t start = pos + shape.prefix.size();
  size_t end = start;
  while (end < text.size() && shape.key_char(text[end])) ++end;
  size_t run = end - start;
  if (run >= shape.min_run || (run > 0 && end == text.size())) return run;
  return 0;
}

}  // namespace

// The report ends up in hook logs and agent transcripts: it never repeats the credential it
// blocked, whichever rule's line holds it.
std::string mask_secrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    bool masked = false;
    for (const SecretShape& shape : kSecretShapes) {
      size_t run = secret_run(text, pos, shape);
      if (run == 0) continue;
      out.append(shape.prefix).append(kMask);
      pos += shape.prefix.size() + run;
      masked = true;
      break;
    }
    if (!masked) out.push_back(text[pos++]);
  }
  return out;
}

std::string shown_text(std::string_view text) {
  std::string masked = mask_secrets(text);
  // Text that is not valid UTF-8 never reaches here from the gate, but a stray byte must not become
  // a terminal sequence either: escape_controls shows it as "\xNN".
  return util::escape_controls(masked);
}

}  // namespace tidewall::gate

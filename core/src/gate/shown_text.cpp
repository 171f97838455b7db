#include "gate/shown_text.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "util/text.hpp"

namespace tidewall::gate {
namespace {

constexpr std::string_view kMask = "****";

// The credential shapes of the secret rules: a vendor prefix, the characters a key is made of,
// and the length from which it is taken for a key.
struct SecretShape {
  std::string_view prefix;
  bool (*key_char)(char);
  size_t min_run;
};

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum_dash(char c) { return is_alnum(c) || c == '_' || c == '-'; }
bool is_alnum_underscore(char c) { return is_alnum(c) || c == '_'; }
bool is_upper_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }
bool is_token_char(char c) { return is_alnum_dash(c) || c == '.'; }
bool is_path_char(char c) { return is_alnum(c) || c == '/'; }
bool is_base64(char c) { return is_alnum(c) || c == '+' || c == '/' || c == '='; }

// Longer prefixes of one vendor come before the shorter ones they begin with.
constexpr std::array<SecretShape, 31> kSecretShapes = {{
    {"sk_live_", is_alnum, 8},
    {"pk_live_", is_alnum, 8},
    {"whsec_", is_alnum, 8},
    {"AIza", is_alnum_dash, 30},
    {"sk_test_", is_alnum, 8},
    {"rk_live_", is_alnum, 8},
    {"rk_test_", is_alnum, 8},
    {"AKIA", is_upper_digit, 16},
    {"ASIA", is_upper_digit, 16},
    {"ABIA", is_upper_digit, 16},
    {"ACCA", is_upper_digit, 16},
    {"ghp_", is_alnum, 20},
    {"gho_", is_alnum, 20},
    {"ghu_", is_alnum, 20},
    {"ghs_", is_alnum, 20},
    {"ghr_", is_alnum, 20},
    {"github_pat_", is_alnum_underscore, 20},
    {"npm_", is_alnum, 20},
    {"xoxb-", is_alnum_dash, 10},
    {"xoxp-", is_alnum_dash, 10},
    {"xoxa-", is_alnum_dash, 10},
    {"xoxr-", is_alnum_dash, 10},
    {"xoxs-", is_alnum_dash, 10},
    {"hooks.slack.com/services/", is_path_char, 20},
    {"sk-ant-", is_alnum_dash, 20},
    {"sk-proj-", is_alnum_dash, 20},
    {"sk-svcacct-", is_alnum_dash, 20},
    {"sk-", is_alnum, 40},
    {"eyJ", is_token_char, 30},
    // The body of a private key written as one string with "\n" escapes.
    {"PRIVATE KEY-----\\n", is_base64, 8},
    {"PRIVATE KEY-----\\r\\n", is_base64, 8},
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

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (lower_ascii(text[pos + i]) != word[i]) return false;
  }
  return true;
}

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// A quoted value assigned to a name that says it is secret ("password: '...'", "secretAccessKey =
// '...'", "aws_secret_access_key = '...'"): the start and length of the value, or 0 length. `pos`
// is where the name would begin.
std::pair<size_t, size_t> assigned_secret(std::string_view text, size_t pos) {
  static constexpr std::array<std::string_view, 4> kNames = {"password", "passwd", "secret", "pwd"};
  if (!is_alnum_underscore(text[pos]) || (pos > 0 && is_alnum_underscore(text[pos - 1]))) return {0, 0};
  size_t i = pos;
  while (i < text.size() && is_alnum_underscore(text[i])) ++i;
  bool named = false;
  for (size_t at = pos; at < i && !named; ++at) {
    for (std::string_view name : kNames) named = named || starts_with_nocase(text.substr(0, i), at, name);
  }
  if (!named) return {0, 0};
  if (i < text.size() && is_quote(text[i])) ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || (text[i] != ':' && text[i] != '=')) return {0, 0};
  ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || !is_quote(text[i])) return {0, 0};
  char quote = text[i++];
  // A key of a known shape keeps its vendor prefix: it is masked as that shape.
  for (const SecretShape& shape : kSecretShapes) {
    if (text.substr(i, shape.prefix.size()) == shape.prefix) return {0, 0};
  }
  size_t end = text.find(quote, i);
  if (end == std::string_view::npos) end = text.size();  // cut by the message limit
  if (end == i) return {0, 0};
  return {i, end - i};
}

// The password of a URL's user information ("scheme://user:PASSWORD@host"): its start and length
// when `pos` is at "://", or 0 length.
std::pair<size_t, size_t> url_password(std::string_view text, size_t pos) {
  if (text.substr(pos, 3) != "://") return {0, 0};
  auto stops = [](char c) { return c == '/' || c == ' ' || c == '@' || is_quote(c); };
  size_t i = pos + 3;
  while (i < text.size() && !stops(text[i]) && text[i] != ':') ++i;
  if (i >= text.size() || text[i] != ':') return {0, 0};
  size_t start = ++i;
  while (i < text.size() && !stops(text[i])) ++i;
  if (i >= text.size() || text[i] != '@' || i == start) return {0, 0};
  return {start, i - start};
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
    for (auto [start, length] : {url_password(text, pos), assigned_secret(text, pos)}) {
      if (length == 0 || masked) continue;
      out.append(text.substr(pos, start - pos)).append(kMask);
      pos = start + length;
      masked = true;
    }
    if (masked) continue;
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

std::string report_snippet(std::string_view line) {
  // Every character is at most four bytes: the byte prefix holds the first kSnippetChars whole.
  std::string_view head = line.substr(0, std::min(line.size(), 4 * kSnippetChars));
  return mask_secrets(util::truncate_chars(head, kSnippetChars));
}

}  // namespace tidewall::gate

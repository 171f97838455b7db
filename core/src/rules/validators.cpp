#include "rules/validators.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

namespace tidewall::rules {
namespace {

constexpr std::string_view kBase62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// Letters of any script: the bytes of a character beyond ASCII count as letters.
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

// The longest run of one character, and of characters that count up or down by one ("abcd", "4321").
bool has_long_run(std::string_view value, size_t limit) {
  size_t same = 1;
  size_t up = 1;
  size_t down = 1;
  for (size_t i = 1; i < value.size(); ++i) {
    same = value[i] == value[i - 1] ? same + 1 : 1;
    up = value[i] == value[i - 1] + 1 ? up + 1 : 1;
    down = value[i] == value[i - 1] - 1 ? down + 1 : 1;
    if (same >= limit || up >= limit || down >= limit) return true;
  }
  return false;
}

// Fewer distinct characters than a random value of this length would almost surely have.
bool few_distinct(std::string_view value) {
  std::array<bool, 256> seen{};
  size_t distinct = 0;
  for (char c : value) {
    auto& slot = seen[static_cast<unsigned char>(c)];
    if (!slot) ++distinct;
    slot = true;
  }
  return distinct * 3 < std::min<size_t>(value.size(), 48);
}

// A random token over an alphabet of 36 or more symbols has well over 3.5 bits per character once
// it is 16 characters long; typed words and patterns stay below.
bool random_enough(std::string_view value) {
  if (value.size() < 8) return false;
  double need = value.size() >= 16 ? 3.5 : 2.8;
  return shannon_entropy(value) >= need && !few_distinct(value);
}

// Keys that providers print in their documentation and quick-starts; they open nothing.
constexpr std::array<std::string_view, 3> kDocumentedKeys = {
    "4eC39HqLyjWDarjtT1zdp7dc",        // Stripe's test secret key
    "BQokikJOvBiI2HlWgH4olfQ2",        // Stripe's older test secret key
    "wJalrXUtnFEMI/K7MDENG/bPxRfiCY",  // AWS's example secret access key
};

bool documented(std::string_view value) {
  return std::any_of(kDocumentedKeys.begin(), kDocumentedKeys.end(),
                     [&](std::string_view key) { return value.find(key) != std::string_view::npos; });
}

bool entropy_validator(std::string_view value) {
  return !documented(value) && !looks_like_placeholder(value) && random_enough(value);
}

bool crc32_validator(std::string_view value) {
  if (value.size() <= 6 || looks_like_placeholder(value)) return false;
  std::string_view body = value.substr(0, value.size() - 6);
  return value.substr(value.size() - 6) == base62_checksum(crc32(body));
}

// Access key ids that AWS's own documentation uses; they open no account.
constexpr std::array<std::string_view, 2> kAwsExamples = {"AKIAIOSFODNN7EXAMPLE", "AKIAI44QH8DHBEXAMPLE"};

bool aws_key_id_validator(std::string_view value) {
  if (std::find(kAwsExamples.begin(), kAwsExamples.end(), value) != kAwsExamples.end()) return false;
  if (looks_like_placeholder(value) || value.size() < 20) return false;
  // Sixteen characters of a 32-symbol alphabet: a random id has about 3.6 bits per character, so
  // the general bar would turn away a good share of real ones.
  std::string_view id = value.substr(4);
  return shannon_entropy(id) >= 3.0 && !few_distinct(id);
}

int base64url_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-' || c == '+') return 62;
  if (c == '_' || c == '/') return 63;
  return -1;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    int digit = base64url_digit(c);
    if (digit < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

// Signatures of the tokens that JWT documentation and tutorials print.
constexpr std::array<std::string_view, 2> kDocumentedJwtSignatures = {
    "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c",
    "XbPfbIHMI6arZ3Y922BhjWgQzWXcXNrz0ogtVhfEd2o",
};

bool jwt_validator(std::string_view value) {
  size_t first = value.find('.');
  size_t second = first == std::string_view::npos ? first : value.find('.', first + 1);
  if (second == std::string_view::npos) return false;
  std::optional<std::string> header = base64url_decode(value.substr(0, first));
  if (!header || header->find("\"alg\"") == std::string::npos) return false;
  std::string_view signature = value.substr(second + 1);
  if (std::find(kDocumentedJwtSignatures.begin(), kDocumentedJwtSignatures.end(), signature) !=
      kDocumentedJwtSignatures.end()) {
    return false;
  }
  return !looks_like_placeholder(value) && random_enough(signature);
}

// Values that are labels or well-known defaults rather than a password someone chose.
constexpr std::array<std::string_view, 14> kNotPasswords = {"password", "passwd",   "secret", "changeme", "admin",
                                                            "root",     "postgres", "mysql",  "letmein",  "qwerty",
                                                            "guest",    "test",     "pass",   "default"};

bool password_validator(std::string_view value) {
  if (value.size() < 8 || looks_like_placeholder(value)) return false;
  std::string low = lowered(value);
  for (std::string_view word : kNotPasswords) {
    if (low == word) return false;
  }
  // A value that names what it is ("bench-password", "test-secret-1") is a fixture, not a secret.
  for (std::string_view word : {"password", "passwd", "secret", "test", "demo", "bench"}) {
    if (low.find(word) != std::string::npos) return false;
  }
  // A reference, not a value: $VAR, %VAR%, process.env.X, a template.
  if (value.front() == '$' || value.front() == '%' || low.find("process.env") != std::string::npos) return false;
  bool letters = std::any_of(value.begin(), value.end(), is_letter);
  bool others = std::any_of(value.begin(), value.end(), [](char c) { return !is_letter(c); });
  // Words and identifiers ("Contraseña", "passwordField") are labels; a password mixes kinds.
  if (!letters || !others) return false;
  return shannon_entropy(value) >= 3.0 && !few_distinct(value);
}

struct Named {
  std::string_view name;
  Validator validator;
};

constexpr std::array<Named, 5> kValidators = {{
    {"aws-key-id", aws_key_id_validator},
    {"crc32-base62", crc32_validator},
    {"entropy", entropy_validator},
    {"jwt", jwt_validator},
    {"password", password_validator},
}};

}  // namespace

std::optional<Validator> find_validator(std::string_view name) {
  for (const Named& named : kValidators) {
    if (named.name == name) return named.validator;
  }
  return std::nullopt;
}

bool looks_like_placeholder(std::string_view value) {
  static constexpr std::array<std::string_view, 19> kMarkers = {
      "xxxx", "your", "example", "sample", "dummy", "placeholder", "changeme",     "redacted", "insert", "replace",
      "<",    ">",    "${",      "{{",     "****",  "...",         "\xE2\x80\xA6", "0000",     "todo"};
  std::string low = lowered(value);
  for (std::string_view marker : kMarkers) {
    if (low.find(marker) != std::string::npos) return true;
  }
  return has_long_run(value, 6);
}

double shannon_entropy(std::string_view value) {
  if (value.empty()) return 0.0;
  std::array<size_t, 256> counts{};
  for (char c : value) ++counts[static_cast<unsigned char>(c)];
  double bits = 0.0;
  const auto total = static_cast<double>(value.size());
  for (size_t count : counts) {
    if (count == 0) continue;
    double p = static_cast<double>(count) / total;
    bits -= p * std::log2(p);
  }
  return bits;
}

uint32_t crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string base62_checksum(uint32_t crc) {
  std::string out(6, '0');
  for (size_t i = 6; i-- > 0 && crc > 0;) {
    out[i] = kBase62[crc % 62];
    crc /= 62;
  }
  return out;
}

}  // namespace tidewall::rules

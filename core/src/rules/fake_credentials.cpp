#include "rules/fake_credentials.hpp"

#include "rules/validators.hpp"

namespace tidewall::rules {
namespace {

constexpr std::string_view kAlnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpperDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::string text(std::string_view alphabet, size_t length) {
    std::string out;
    out.reserve(length);
    while (out.size() < length) out.push_back(alphabet[next() % alphabet.size()]);
    return out;
  }
  std::string digits(size_t length) { return text("0123456789", length); }

 private:
  uint64_t state_;
};

std::string with_checksum(std::string body) {
  body += base62_checksum(crc32(body));
  return body;
}

std::string base64url(std::string_view bytes) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(c);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kBase64Url[(buffer >> bits) & 0x3F]);
    }
  }
  if (bits > 0) out.push_back(kBase64Url[(buffer << (6 - bits)) & 0x3F]);
  return out;
}

}  // namespace

std::optional<std::string> fake_credential(std::string_view kind, uint64_t seed) {
  // Each kind draws from its own stream, so two kinds of one seed never share characters.
  Random r(seed * 1000003u + crc32(kind));
  if (kind == "aws-key-id") return "AKIA" + r.text(kUpperDigits, 16);
  if (kind == "aws-secret") return r.text(std::string(kAlnum) + "+/", 40);
  if (kind == "github-classic") return "ghp_" + with_checksum(r.text(kAlnum, 30));
  if (kind == "github-oauth") return "gho_" + with_checksum(r.text(kAlnum, 30));
  if (kind == "github-app") return "ghs_" + with_checksum(r.text(kAlnum, 30));
  if (kind == "github-fine-grained") {
    return "github_pat_" + with_checksum(r.text(kAlnum, 22) + "_" + r.text(kAlnum, 53));
  }
  if (kind == "npm") return "npm_" + with_checksum(r.text(kAlnum, 30));
  if (kind == "slack-bot") return "xoxb-" + r.digits(12) + "-" + r.digits(13) + "-" + r.text(kAlnum, 24);
  if (kind == "slack-webhook") {
    return "https://hooks.slack.com/services/T" + r.text(kUpperDigits, 10) + "/B" + r.text(kUpperDigits, 10) + "/" +
           r.text(kAlnum, 24);
  }
  if (kind == "openai-project") return "sk-proj-" + r.text(std::string(kAlnum) + "-_", 74) + "A";
  if (kind == "openai-legacy") return "sk-" + r.text(kAlnum, 20) + "T3BlbkFJ" + r.text(kAlnum, 20);
  if (kind == "anthropic") return "sk-ant-api03-" + r.text(std::string(kAlnum) + "-_", 93) + "AA";
  if (kind == "stripe-live") return "sk_live_" + r.text(kAlnum, 24);
  if (kind == "stripe-test") return "sk_test_" + r.text(kAlnum, 24);
  if (kind == "stripe-restricted") return "rk_live_" + r.text(kAlnum, 24);
  if (kind == "stripe-webhook") return "whsec_" + r.text(kAlnum, 32);
  if (kind == "google-api") return "AIza" + r.text(std::string(kAlnum) + "-_", 35);
  if (kind == "jwt") {
    std::string header = base64url(R"({"alg":"HS256","typ":"JWT"})");
    std::string payload = base64url(R"({"sub":")" + r.digits(10) + R"(","iat":)" + r.digits(10) + "}");
    return header + "." + payload + "." + r.text(kBase64Url, 43);
  }
  if (kind == "password") return r.text(std::string(kAlnum) + "!*+-=^_~", 18);
  if (kind == "private-key-body") return "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC" + r.text(kBase64, 32);
  return std::nullopt;
}

std::string expand_fakes(std::string_view text) {
  constexpr std::string_view kOpen = "{{fake:";
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t open = text.find(kOpen, pos);
    size_t close = open == std::string_view::npos ? open : text.find("}}", open);
    if (close == std::string_view::npos) break;
    std::string_view kind = text.substr(open + kOpen.size(), close - open - kOpen.size());
    out.append(text.substr(pos, open - pos));
    if (std::optional<std::string> fake = fake_credential(kind)) {
      out += *fake;
    } else {
      out.append(text.substr(open, close + 2 - open));
    }
    pos = close + 2;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace tidewall::rules

#include "util/sha.hpp"

#include <openssl/evp.h>

#include <memory>

namespace tidewall::util {
namespace {

std::string hex_text(const unsigned char* digest, unsigned int len) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}

std::string digest_hex(const EVP_MD* md, std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, md, nullptr);
  return hex_text(digest, len);
}

std::string digest_hex(const EVP_MD* md, std::initializer_list<std::string_view> pieces) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  bool ok = context && EVP_DigestInit_ex(context.get(), md, nullptr) == 1;
  for (std::string_view piece : pieces) ok = ok && EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1;
  ok = ok && EVP_DigestFinal_ex(context.get(), digest, &len) == 1;
  if (!ok) return {};  // out of memory inside the library: no digest, which equals none
  return hex_text(digest, len);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return digest_hex(EVP_sha256(), bytes); }
std::string sha1_hex(std::string_view bytes) { return digest_hex(EVP_sha1(), bytes); }
std::string sha256_hex(std::initializer_list<std::string_view> pieces) { return digest_hex(EVP_sha256(), pieces); }
std::string sha1_hex(std::initializer_list<std::string_view> pieces) { return digest_hex(EVP_sha1(), pieces); }

}  // namespace tidewall::util

#include "util/sha.hpp"

// The digest functions themselves, without the algorithm-fetching layer above them: that layer
// brings every algorithm and its tables into a statically linked executable and costs start-up
// time in every run for two fixed digests. Same code underneath (with the CPU's SHA instructions
// where it has them).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace tidewall::util {
namespace {

std::string hex_text(const unsigned char* digest, size_t len) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}

struct Sha256 {
  using Context = SHA256_CTX;
  static constexpr size_t kSize = SHA256_DIGEST_LENGTH;
  static int init(Context* c) { return SHA256_Init(c); }
  static int update(Context* c, const void* data, size_t len) { return SHA256_Update(c, data, len); }
  static int final(unsigned char* digest, Context* c) { return SHA256_Final(digest, c); }
};

struct Sha1 {
  using Context = SHA_CTX;
  static constexpr size_t kSize = SHA_DIGEST_LENGTH;
  static int init(Context* c) { return SHA1_Init(c); }
  static int update(Context* c, const void* data, size_t len) { return SHA1_Update(c, data, len); }
  static int final(unsigned char* digest, Context* c) { return SHA1_Final(digest, c); }
};

template <typename Digest>
std::string digest_hex(std::initializer_list<std::string_view> pieces) {
  typename Digest::Context context;
  unsigned char digest[Digest::kSize];
  Digest::init(&context);
  for (std::string_view piece : pieces) Digest::update(&context, piece.data(), piece.size());
  Digest::final(digest, &context);
  return hex_text(digest, Digest::kSize);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return digest_hex<Sha256>({bytes}); }
std::string sha1_hex(std::string_view bytes) { return digest_hex<Sha1>({bytes}); }
std::string sha256_hex(std::initializer_list<std::string_view> pieces) { return digest_hex<Sha256>(pieces); }
std::string sha1_hex(std::initializer_list<std::string_view> pieces) { return digest_hex<Sha1>(pieces); }

}  // namespace tidewall::util

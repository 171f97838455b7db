#include "util/sha.hpp"

// Nettle's digests: plain functions over a context on the stack, with no library set-up at start
// and no algorithm fetching (OpenSSL 3's EVP layer costs every run about 6 ms of start-up in a
// static executable, and its direct SHA functions are deprecated). Nettle picks the CPU's SHA
// instructions where it has them.
#include <nettle/sha1.h>
#include <nettle/sha2.h>

namespace tidewall::util {
namespace {

std::string hex_text(const uint8_t* digest, size_t len) {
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
  using Context = sha256_ctx;
  static constexpr size_t kSize = SHA256_DIGEST_SIZE;
  static void init(Context* c) { sha256_init(c); }
  static void update(Context* c, std::string_view piece) {
    sha256_update(c, piece.size(), reinterpret_cast<const uint8_t*>(piece.data()));
  }
  static void digest(Context* c, uint8_t* out) { sha256_digest(c, kSize, out); }
};

struct Sha1 {
  using Context = sha1_ctx;
  static constexpr size_t kSize = SHA1_DIGEST_SIZE;
  static void init(Context* c) { sha1_init(c); }
  static void update(Context* c, std::string_view piece) {
    sha1_update(c, piece.size(), reinterpret_cast<const uint8_t*>(piece.data()));
  }
  static void digest(Context* c, uint8_t* out) { sha1_digest(c, kSize, out); }
};

template <typename Digest>
std::string digest_hex(std::initializer_list<std::string_view> pieces) {
  typename Digest::Context context;
  uint8_t digest[Digest::kSize];
  Digest::init(&context);
  for (std::string_view piece : pieces) Digest::update(&context, piece);
  Digest::digest(&context, digest);
  return hex_text(digest, Digest::kSize);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return digest_hex<Sha256>({bytes}); }
std::string sha1_hex(std::string_view bytes) { return digest_hex<Sha1>({bytes}); }
std::string sha256_hex(std::initializer_list<std::string_view> pieces) { return digest_hex<Sha256>(pieces); }
std::string sha1_hex(std::initializer_list<std::string_view> pieces) { return digest_hex<Sha1>(pieces); }

}  // namespace tidewall::util

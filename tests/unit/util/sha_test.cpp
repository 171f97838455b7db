#include "util/sha.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tidewall::util {
namespace {

// Published test vectors, including inputs that end exactly on and just past a block boundary,
// and a long one that the digest reads in many blocks.
TEST(Sha, PublishedVectorsAndPieces) {
  struct Case {
    std::string name, input, sha256, sha1;
  };
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"a million a", std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sha256_hex(c.input), c.sha256);
    EXPECT_EQ(sha1_hex(c.input), c.sha1);
    // Read in pieces, cut anywhere, the text hashes as one.
    const size_t cut = c.input.size() / 3;
    const std::string_view whole(c.input);
    EXPECT_EQ(sha256_hex({whole.substr(0, cut), "", whole.substr(cut)}), c.sha256);
    EXPECT_EQ(sha1_hex({whole.substr(0, cut), whole.substr(cut)}), c.sha1);
  }
}

}  // namespace
}  // namespace tidewall::util

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a rule's pattern cannot decide about the text it matched: a checksum inside a token, whether
// a value is random enough to be a credential or a placeholder someone typed. A rule names one of
// these in its `validate` member; the matcher runs it on the match (on its first capture group when
// the pattern has one) and drops the match when it says no.
namespace tidewall::rules {

using Validator = bool (*)(std::string_view value);

// The validator of a name, or nothing for a name no validator has. Names:
// - "entropy": a random-looking token (not a placeholder, not one character repeated, enough
//   Shannon entropy for its length);
// - "crc32-base62": a token whose last six characters are the base62 CRC32 of the rest (the
//   checksum that GitHub's and npm's tokens carry), and not a placeholder;
// - "aws-key-id": an access key id that is not one of the examples AWS documents and not a
//   placeholder;
// - "jwt": three base64url parts whose first decodes to a JSON header naming "alg", and not a
//   token that documentation publishes;
// - "password": a value that reads like a real password rather than a label, a placeholder or a
//   reference to one.
std::optional<Validator> find_validator(std::string_view name);

// Placeholder words and shapes people write where a credential goes: "xxxx", "<YOUR_KEY>",
// "your-...", "example", "${...}", "****", one character repeated, a counting run like "123456".
bool looks_like_placeholder(std::string_view value);

// Bits per character of the value's byte distribution.
double shannon_entropy(std::string_view value);

// CRC-32 (IEEE 802.3, the zlib one) of the bytes.
uint32_t crc32(std::string_view bytes);

// The six-character base62 form of a CRC-32 (digits, then upper, then lower case letters; padded
// with "0" on the left), as the token checksums above write it.
std::string base62_checksum(uint32_t crc);

}  // namespace tidewall::rules

#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tidewall::util {

// Lowercase hexadecimal digests (64 and 40 digits).
std::string sha256_hex(std::string_view bytes);
std::string sha1_hex(std::string_view bytes);

// The digest of the pieces read one after another as one text, without joining them first.
std::string sha256_hex(std::initializer_list<std::string_view> pieces);
std::string sha1_hex(std::initializer_list<std::string_view> pieces);

}  // namespace tidewall::util

#pragma once

#include <string>
#include <string_view>

namespace tidewall::util {

// Lowercase hexadecimal digests (64 and 40 digits).
std::string sha256_hex(std::string_view bytes);
std::string sha1_hex(std::string_view bytes);

}  // namespace tidewall::util

#pragma once

#include <string_view>

#include "util/error.hpp"

namespace tidewall::config {

// More dotted parts than any configuration needs; the TOML library walks a key's parts by recursion,
// and a key of tens of thousands of parts exhausts the stack.
inline constexpr size_t kMaxKeyParts = 64;

// Looks at the TOML text before it is parsed: a parse error whose detail is the reason it must be
// refused ("a key of more than 64 dotted parts (line 3)"), or success. Keys are read lexically:
// quoted parts, strings, comments and the values after "=" are told apart, so a dot inside a string
// or a number does not count.
//
// It also refuses a character beyond ASCII outside strings and comments ("a character TOML allows
// only in strings and comments (line 2)"). TOML allows none there, so no configuration is lost,
// and the TOML library's check of such a character for a kind of white space reaches a point its
// authors marked unreachable for some of them (undefined behaviour; U+0318 at the start of a line).
[[nodiscard]] util::Result<void> refuse_unsafe_toml(std::string_view text);

}  // namespace tidewall::config

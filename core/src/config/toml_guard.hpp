#pragma once

#include <string_view>

#include "util/error.hpp"

namespace tidewall::config {

// More dotted parts than any configuration needs; the TOML library walks a key's parts by recursion,
// and a key of tens of thousands of parts exhausts the stack.
inline constexpr size_t kMaxKeyParts = 64;

// Looks at the TOML text before it is parsed: a parse error whose detail is the reason it must be
// refused ("a key of more than 64 dotted parts (line 3)"), or success. Keys are read lexically: quoted parts, strings,
// comments and the values after "=" are told apart, so a dot inside a string or a number does not count.
[[nodiscard]] util::Result<void> refuse_deep_keys(std::string_view text);

}  // namespace tidewall::config

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tidewall::gate {

// A text from outside the program (a source line, a path, a tool's words) as the gate and the
// self-test print it: every key of the shapes the secret rules know is shown as its vendor prefix
// and "****" (also a key cut short at the end of the text), so are the password of a URL
// ("postgres://app:****@db") and a quoted value assigned to a name holding "password", "passwd",
// "pwd" or "secret" ("password: '****'"), and every control
// character is made visible ("\x1b"). Fingerprints, line hashes and logs keep the raw text.
std::string shown_text(std::string_view text);

// Only the masking: a key of a known shape becomes its prefix and "****", a URL's or an assigned
// password "****".
std::string mask_secrets(std::string_view text);

// A source line as the machine-readable outputs carry it: its first kSnippetChars characters,
// masked. A minified bundle's line is megabytes long and every finding on it would repeat it.
inline constexpr size_t kSnippetChars = 500;
std::string report_snippet(std::string_view line);

}  // namespace tidewall::gate

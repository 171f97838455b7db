#pragma once

#include <string>
#include <string_view>

namespace tidewall::regex {

// Rewrites a rule pattern written in the JavaScript dialect into PCRE2 syntax (compiled with
// PCRE2_ALT_BSUX and PCRE2_EXTRA_ALT_BSUX):
// - \uXXXX escapes, and high/low surrogate pairs of them, become one \u{HEX} escape;
// - unless `keep_unicode_classes`, \d \D \w \W \s \S get their ASCII meaning, also inside
//   bracket expressions, because PCRE2 with UCP would otherwise read them as Unicode classes.
// Everything else, including invalid syntax, is left for the engine to judge.
std::string translate_pattern(std::string_view pattern, bool keep_unicode_classes);

}  // namespace tidewall::regex

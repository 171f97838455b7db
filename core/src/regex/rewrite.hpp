#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewall::regex {

// What a pattern rewritten for the linear-time engine (RE2) is allowed to match.
enum class Re2Form {
  // Exactly the lines the PCRE2 pattern matches, for lines without a line feed. Only patterns
  // whose every construct means the same in both engines get this form: no \b or \B (RE2's are
  // ASCII-only), no look-around, atomic group, possessive quantifier or back-reference, no
  // Unicode property or class whose tables could differ.
  exact,
  // At least the lines the PCRE2 pattern matches, possibly more: assertions (\b, \B, look-around)
  // are dropped, atomic groups become plain groups and possessive quantifiers greedy ones. Any
  // match inside a line is also a match inside the whole text that holds the line.
  superset,
};

// Whether the translated pattern uses look-around, atomic groups, verbs, named back-references or
// possessive quantifiers (numbered back-references are left to PCRE2_INFO_BACKREFMAX).
bool uses_backtracking_features(std::string_view translated);

// Rewrites a translated pattern (PCRE2 syntax as translate_pattern writes it, compiled with
// PCRE2_ALT_BSUX) into RE2 syntax, without flags. Nothing when some construct has no faithful
// rewrite in the requested form.
std::optional<std::string> to_re2_syntax(std::string_view translated, Re2Form form);

// The translated pattern with a pair of callouts around every repeated item, "(?C1)a*(?C2)", the
// next item "(?C3)...(?C4)" and so on, so that a callout sees where each loop starts and how far
// it got; the pattern matches exactly what it matched before. Nothing when the pattern holds a
// construct the rewrite does not follow (\Q, comments, verbs) or more than 127 repeated items.
std::optional<std::string> with_step_callouts(std::string_view translated);

}  // namespace tidewall::regex

#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "gate/js_spans.hpp"
#include "regex/pattern.hpp"
#include "rules/pattern.hpp"
#include "rules/validators.hpp"
#include "rules/where.hpp"

// One rule's answer for one line, as the gate and the self-test give it: the pattern must match,
// the match must begin where the rule applies (code, comments, literal text) and the rule's
// validator, when it has one, must accept what was matched. A line may hold several matches; the
// first acceptable one decides.
namespace tidewall::gate {

struct LineRule {
  const regex::CompiledPattern* compiled = nullptr;
  rules::Where where;
  std::optional<rules::Validator> validator;

  // Whether a plain match test decides alone (the common case, and today's behaviour).
  bool plain() const { return where.anywhere() && !validator; }
};

// The rule's where and validator; nothing when the rule names a place or validator that does not
// exist (validate_rule refuses such a rule when the configuration loads).
std::optional<LineRule> line_rule(const rules::Pattern& rule, const regex::CompiledPattern& compiled);

// Where a line sits in its file's spans: `offset` is the byte offset of its first byte.
struct LinePlaces {
  const JsSpans* spans = nullptr;
  size_t offset = 0;
};

// `places`: the line's place in its file's spans; read only when the rule applies to some places
// and not others, and null where places do not count (a file that is not JavaScript or
// TypeScript). A matcher that gives up gives `failed`; so does a line with more matches than are
// worth trying one by one.
regex::Match match_line(const LineRule& rule, std::string_view line, const LinePlaces* places);

// match_line for a line the rule's pattern is already known to match: only the place and the
// validator are left to decide.
regex::Match confirm_match(const LineRule& rule, std::string_view line, const LinePlaces* places);

// The same for a line on its own (a canary), its kinds read from the line itself as code of a
// .ts file.
regex::Match match_single_line(const LineRule& rule, std::string_view line);

}  // namespace tidewall::gate

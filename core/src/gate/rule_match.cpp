#include "gate/rule_match.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace tidewall::gate {
namespace {

// Matches tried on one line before the answer is left to the caller as a give-up.
constexpr size_t kMaxTries = 256;

bool allowed(const rules::Where& where, SpanKind kind) {
  switch (kind) {
    case SpanKind::code:
      return where.code;
    case SpanKind::comment:
      return where.comments;
    case SpanKind::text:
      return where.strings;
  }
  return true;
}

// Whether every byte of the line lies where the rule applies.
bool all_allowed(const rules::Where& where, const LinePlaces& places, size_t size) {
  size_t covered = 0;
  for (const Span& span : places.spans->overlapping(places.offset, places.offset + size)) {
    if (!allowed(where, span.kind)) return false;
    covered += std::min(span.end, places.offset + size) - std::max(span.begin, places.offset);
  }
  return covered == size || where.code;
}

// The start of the character after the one at `pos` (UTF-8).
size_t next_char(std::string_view line, size_t pos) {
  ++pos;
  while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

}  // namespace

std::optional<LineRule> line_rule(const rules::Pattern& rule, const regex::CompiledPattern& compiled) {
  std::optional<rules::Where> where = rules::parse_where(rule.where);
  if (!where) return std::nullopt;
  LineRule out{&compiled, *where, std::nullopt};
  if (rule.validate) {
    out.validator = rules::find_validator(*rule.validate);
    if (!out.validator) return std::nullopt;
  }
  return out;
}

regex::Match match_line(const LineRule& rule, std::string_view line, const LinePlaces* places) {
  regex::Match first = regex::is_match_utf8(*rule.compiled, line);
  if (first != regex::Match::hit || rule.plain()) return first;
  bool check_place = places != nullptr && !rule.where.anywhere() && !all_allowed(rule.where, *places, line.size());
  if (!check_place && !rule.validator) return first;
  size_t start = 0;
  for (size_t tries = 0; tries < kMaxTries && start <= line.size(); ++tries) {
    regex::Found found = regex::find_match_utf8(*rule.compiled, line, start);
    if (found.match != regex::Match::hit) return found.match;
    bool place_ok = !check_place || found.begin >= line.size() ||
                    allowed(rule.where, places->spans->kind_at(places->offset + found.begin));
    if (place_ok &&
        (!rule.validator || (*rule.validator)(line.substr(found.valueBegin, found.valueEnd - found.valueBegin)))) {
      return regex::Match::hit;
    }
    if (found.begin >= line.size()) return regex::Match::miss;
    start = next_char(line, found.begin);
  }
  return regex::Match::failed;
}

regex::Match match_single_line(const LineRule& rule, std::string_view line) {
  if (!util::is_valid_utf8(line)) {
    std::string repaired = util::to_lossy_utf8(line);
    return match_single_line(rule, repaired);
  }
  if (rule.plain()) return regex::is_match_utf8(*rule.compiled, line);
  JsSpans spans = js_spans(line, false);
  LinePlaces places{&spans, 0};
  return match_line(rule, line, &places);
}

}  // namespace tidewall::gate

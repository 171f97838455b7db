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

// The start of the character at or after `pos` (UTF-8).
size_t char_start(std::string_view line, size_t pos) {
  while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

// The start of the character after the one at `pos`.
size_t next_char(std::string_view line, size_t pos) { return char_start(line, pos + 1); }

// The first byte at or after `pos` of the line where the rule applies; the line's end when none
// does (where only an empty match can still begin, and such a match is always in place). A match found in a stretch
// where the rule does not apply resumes the search here rather than at the next character, so a long literal full of
// look-alikes costs one search instead of one per look-alike.
size_t next_allowed(const rules::Where& where, const LinePlaces& places, size_t pos, size_t size) {
  size_t at = places.offset + pos;
  const size_t end = places.offset + size;
  while (at < end) {
    std::span<const Span> here = places.spans->overlapping(at, at + 1);
    if (here.empty()) {
      if (where.code) return at - places.offset;
      // Code up to the next span (or the line's end), which the rule skips.
      std::span<const Span> later = places.spans->overlapping(at, end);
      if (later.empty()) return size;
      at = later.front().begin;
      continue;
    }
    if (allowed(where, here.front().kind)) return at - places.offset;
    at = here.front().end;
  }
  return size;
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
  return confirm_match(rule, line, places);
}

regex::Match confirm_match(const LineRule& rule, std::string_view line, const LinePlaces* places) {
  if (rule.plain()) return regex::Match::hit;
  bool check_place = places != nullptr && !rule.where.anywhere() && !all_allowed(rule.where, *places, line.size());
  if (!check_place && !rule.validator) return regex::Match::hit;
  size_t start = check_place ? char_start(line, next_allowed(rule.where, *places, 0, line.size())) : 0;
  for (size_t tries = 0; tries < kMaxTries; ++tries) {
    if (start > line.size()) return regex::Match::miss;
    regex::Found found = regex::find_match_utf8(*rule.compiled, line, start);
    if (found.match != regex::Match::hit) return found.match;
    bool place_ok = !check_place || found.begin >= line.size() ||
                    allowed(rule.where, places->spans->kind_at(places->offset + found.begin));
    if (place_ok &&
        (!rule.validator || (*rule.validator)(line.substr(found.valueBegin, found.valueEnd - found.valueBegin)))) {
      return regex::Match::hit;
    }
    if (found.begin >= line.size()) return regex::Match::miss;
    start = place_ok ? next_char(line, found.begin)
                     : char_start(line, next_allowed(rule.where, *places, next_char(line, found.begin), line.size()));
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

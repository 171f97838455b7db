/*
 * Wraps PCRE2 for general searches. compile turns a pattern and its options into one compiled code
 * that copies of a Regex share; each search method makes its own match data from that code and
 * runs pcre2_match from the start of the subject with PCRE2's default limits. A match error other
 * than "no match" reads as false in search, nullopt in try_search and captures, and ends the count
 * in count_matches.
 */
#include "regex/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>

namespace tidewall::regex {

// Owns the compiled expression; copying is deleted so it is freed exactly once.
struct Regex::Code {
  pcre2_code* code = nullptr;
  explicit Code(pcre2_code* c) : code(c) {}
  ~Code() { pcre2_code_free(code); }
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
};

namespace {

struct MatchData {
  pcre2_match_data* data;
  // Sized from the pattern, so every capture group has an ovector pair, which captures relies on.
  explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
};

}  // namespace

util::Result<Regex> Regex::compile(std::string_view pattern) { return compile(pattern, Options{}); }

util::Result<Regex> Regex::compile(std::string_view pattern, Options options) {
  // PCRE2_MATCH_INVALID_UTF lets a subject with broken UTF-8 be searched instead of rejected.
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (!options.ascii_classes) flags |= PCRE2_UCP;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  if (options.caseless) flags |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error, &offset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(error, buf, sizeof buf);
    return std::unexpected(
        util::CoreError::plain(fmt::format("{} at offset {}", reinterpret_cast<const char*>(buf), offset)));
  }
  // Without the JIT (unavailable, or not asked for) PCRE2 interprets the expression.
  if (options.jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return Regex(std::make_shared<const Code>(code));
}

bool Regex::search(std::string_view subject) const { return try_search(subject).value_or(false); }

std::optional<bool> Regex::try_search(std::string_view subject) const {
  MatchData md(code_->code);
  int rc =
      pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, md.data, nullptr);
  if (rc >= 0) return true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  return std::nullopt;
}

size_t Regex::count_matches(std::string_view subject) const {
  MatchData md(code_->code);
  size_t count = 0;
  size_t offset = 0;
  // The <= counts an empty match at the very end: "x*" on "ab" matches empty at 0, 1 and 2, giving
  // 3.
  while (offset <= subject.size()) {
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset, 0, md.data,
                         nullptr);
    if (rc < 0) break;
    ++count;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
    if (ov[1] > ov[0]) {
      offset = ov[1];
      continue;
    }
    // An empty match: step over one whole character so the search moves on.
    offset = ov[1] + 1;
    while (offset < subject.size() && (static_cast<unsigned char>(subject[offset]) & 0xC0) == 0x80) ++offset;
  }
  return count;
}

std::optional<std::vector<std::string_view>> Regex::captures(std::string_view subject) const {
  MatchData md(code_->code);
  int rc =
      pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, md.data, nullptr);
  if (rc < 0) return std::nullopt;
  uint32_t count = 0;
  pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &count);
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
  std::vector<std::string_view> groups;
  groups.reserve(count + 1);
  // Group 0 is the whole match. A group at or past rc, or left unset, becomes an empty view,
  // indistinguishable from a group that matched empty text.
  for (uint32_t i = 0; i <= count; ++i) {
    if (static_cast<int>(i) >= rc || ov[2 * i] == PCRE2_UNSET) {
      groups.emplace_back();
    } else {
      groups.push_back(subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
    }
  }
  return groups;
}

}  // namespace tidewall::regex

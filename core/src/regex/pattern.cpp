#include "regex/pattern.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>

#include <cctype>
#include <string>
#include <vector>

#include "regex/translate.hpp"
#include "util/text.hpp"

namespace tidewall::regex {

namespace {

constexpr uint32_t kMatchLimit = 1'000'000;
constexpr size_t kInitialDfaWorkspace = 1000;
// A safety bound on workspace growth; a line that needs more is reported as failed.
constexpr size_t kMaxDfaWorkspace = size_t{1} << 24;

}  // namespace

// The compiled expression, plus whether a run that the backtracking limit cut short may be answered
// by the automaton matcher instead (true when the pattern uses no feature that only the
// backtracking engine gives a meaning to).
struct CompiledPattern::Code {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  bool linear = false;

  Code(pcre2_code* c, pcre2_match_context* ctx, bool is_linear) : code(c), context(ctx), linear(is_linear) {}
  ~Code() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
};

namespace {

struct Flags {
  uint32_t options = 0;
  bool unicode_classes = false;
};

Flags read_flags(const std::optional<std::string>& flags) {
  Flags out;
  if (!flags) return out;
  // "g" and "y" only steer how a JavaScript caller iterates matches; a line test has no use for
  // them.
  for (char c : *flags) {
    if (c == 'i') out.options |= PCRE2_CASELESS;
    if (c == 'm') out.options |= PCRE2_MULTILINE;
    if (c == 's') out.options |= PCRE2_DOTALL;
    if (c == 'u') out.unicode_classes = true;
  }
  return out;
}

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return fmt::format("PCRE2 error {}", code);
  return reinterpret_cast<const char*>(buffer);
}

// Length of a "{n}", "{n,}" or "{n,m}" quantifier starting at `pos`, or 0 when the brace is a
// literal character.
size_t brace_quantifier_length(std::string_view text, size_t pos) {
  size_t i = pos + 1;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) ++i, ++digits;
  if (digits == 0) return 0;
  if (i < text.size() && text[i] == ',') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) ++i;
  }
  if (i >= text.size() || text[i] != '}') return 0;
  return i + 1 - pos;
}

// Index just past the bracket expression that opens at `pos`.
size_t skip_bracket(std::string_view text, size_t pos) {
  size_t i = pos + 1;
  if (i < text.size() && text[i] == '^') ++i;
  if (i < text.size() && text[i] == ']') ++i;  // a leading "]" is a member
  while (i < text.size() && text[i] != ']') {
    if (text[i] == '\\') {
      i += 2;
    } else if (text.substr(i, 2) == "[:") {
      size_t close = text.find(":]", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else {
      ++i;
    }
  }
  return i + 1;
}

// Index just past the escape at `pos`, including a braced argument such as \u{1F680}.
size_t skip_escape(std::string_view text, size_t pos) {
  size_t i = pos + 2;
  constexpr std::string_view kBraced = "uxpPNo";
  if (pos + 1 < text.size() && kBraced.find(text[pos + 1]) != std::string_view::npos && i < text.size() &&
      text[i] == '{') {
    size_t close = text.find('}', i);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  return i;
}

// Finds look-around, atomic groups, verbs, named back-references and possessive quantifiers in the
// translated text. Numbered back-references are caught by PCRE2_INFO_BACKREFMAX.
bool uses_backtracking_features(std::string_view text) {
  bool after_quantifier = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 < text.size() && (text[i + 1] == 'k' || text[i + 1] == 'g')) return true;
      i = skip_escape(text, i);
      after_quantifier = false;
      continue;
    }
    if (c == '[') {
      i = skip_bracket(text, i);
      after_quantifier = false;
      continue;
    }
    if (c == '(') {
      std::string_view rest = text.substr(i);
      for (std::string_view opener : {"(?=", "(?!", "(?<=", "(?<!", "(?>", "(*"}) {
        if (util::starts_with(rest, opener)) return true;
      }
      // Skip the "?" of a group opener so it is not read as a quantifier.
      i += util::starts_with(rest, "(?") ? 2 : 1;
      after_quantifier = false;
      continue;
    }
    if (c == '+' && after_quantifier) return true;
    size_t brace = c == '{' ? brace_quantifier_length(text, i) : 0;
    if (brace > 0) {
      i += brace;
      after_quantifier = true;
      continue;
    }
    after_quantifier = c == '*' || c == '+' || c == '?';
    ++i;
  }
  return false;
}

bool needs_backtracking(const pcre2_code* code, std::string_view translated) {
  uint32_t backref_max = 0;
  pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &backref_max);
  return backref_max > 0 || uses_backtracking_features(translated);
}

struct MatchData {
  pcre2_match_data* data;
  MatchData() : data(pcre2_match_data_create(1, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
};

bool is_resource_limit(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
         rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

Match from_rc(int rc) {
  if (rc >= 0) return Match::hit;
  return rc == PCRE2_ERROR_NOMATCH ? Match::miss : Match::failed;
}

int backtracking_match(const CompiledPattern::Code& code, std::string_view subject) {
  MatchData md;
  auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
  int rc = pcre2_match(code.code, data, subject.size(), 0, PCRE2_NO_UTF_CHECK, md.data, code.context);
  // The JIT's small default stack can run out long before the step limit on a long line; the
  // interpreter keeps its frames on the heap and answers under the same limit.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(code.code, data, subject.size(), 0, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, md.data, code.context);
  }
  return rc;
}

// The automaton matcher runs in time linear in the line for any pattern it accepts, so it answers
// the lines on which backtracking exploded.
Match automaton_match(const CompiledPattern::Code& code, std::string_view subject) {
  MatchData md;
  auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
  std::vector<int> workspace(kInitialDfaWorkspace);
  while (true) {
    int rc = pcre2_dfa_match(code.code, data, subject.size(), 0, PCRE2_NO_UTF_CHECK | PCRE2_DFA_SHORTEST, md.data,
                             nullptr, workspace.data(), workspace.size());
    if (rc != PCRE2_ERROR_DFA_WSSIZE) return from_rc(rc);
    if (workspace.size() >= kMaxDfaWorkspace) return Match::failed;
    workspace.resize(workspace.size() * 2);
  }
}

}  // namespace

std::expected<CompiledPattern, std::string> compile_pattern(std::string_view pattern,
                                                            const std::optional<std::string>& flags) {
  Flags read = read_flags(flags);
  std::string translated = translate_pattern(pattern, read.unicode_classes);

  pcre2_compile_context* compile_context = pcre2_compile_context_create(nullptr);
  if (compile_context == nullptr) return std::unexpected(std::string("out of memory"));
  pcre2_set_compile_extra_options(compile_context, PCRE2_EXTRA_ALT_BSUX);
  int error = 0;
  PCRE2_SIZE offset = 0;
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_BSUX | read.options;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options, &error,
                                   &offset, compile_context);
  pcre2_compile_context_free(compile_context);
  if (code == nullptr) return std::unexpected(fmt::format("{} at offset {}", error_text(error), offset));

  pcre2_jit_compile(code,
                    PCRE2_JIT_COMPLETE);  // the interpreter serves when JIT is unavailable
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  if (context == nullptr) {
    pcre2_code_free(code);
    return std::unexpected(std::string("out of memory"));
  }
  pcre2_set_match_limit(context, kMatchLimit);
  bool linear = !needs_backtracking(code, translated);
  return CompiledPattern(std::make_shared<const CompiledPattern::Code>(code, context, linear));
}

Match is_match(const CompiledPattern& pattern, std::string_view line) {
  // Source files are not always valid UTF-8; a broken byte must not hide the rest of the line.
  std::string repaired;
  if (!util::is_valid_utf8(line)) {
    repaired = util::to_lossy_utf8(line);
    line = repaired;
  }
  const CompiledPattern::Code& code = pattern.code();
  int rc = backtracking_match(code, line);
  if (is_resource_limit(rc) && code.linear) return automaton_match(code, line);
  return from_rc(rc);
}

}  // namespace tidewall::regex

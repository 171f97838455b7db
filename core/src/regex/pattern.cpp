#include "regex/pattern.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "regex/rewrite.hpp"
#include "regex/translate.hpp"
#include "util/text.hpp"

namespace tidewall::regex {

namespace {

// Backtracking steps one attempt of PCRE2 may take (PCRE2 counts them per start position).
constexpr uint32_t kMatchLimit = 1'000'000;
// Lines at least this long are judged with the whole-line step budget below: there, a pattern
// that rescans the rest of the line from every start position would cost time quadratic in the
// line, which the per-attempt limit does not bound.
constexpr size_t kLongLine = 4096;
// Loop iterations one search of a long line may take over all start positions, per byte of the
// line, on top of kMatchLimit.
constexpr uint64_t kStepsPerByte = 16;
// Room for each rule's RE2 automata; past it RE2 goes on with a slower linear-time matcher.
constexpr int64_t kRe2Memory = int64_t{2} << 20;
constexpr size_t kInitialDfaWorkspace = 1000;
// A safety bound on workspace growth; a line that needs more is reported as failed.
constexpr size_t kMaxDfaWorkspace = size_t{1} << 24;

struct PcreCode {
  pcre2_code* code = nullptr;
  explicit PcreCode(pcre2_code* c = nullptr) : code(c) {}
  ~PcreCode() { pcre2_code_free(code); }
  PcreCode(PcreCode&& other) noexcept : code(std::exchange(other.code, nullptr)) {}
  PcreCode& operator=(PcreCode&& other) noexcept {
    std::swap(code, other.code);
    return *this;
  }
  PcreCode(const PcreCode&) = delete;
};

}  // namespace

// Beside the PCRE2 expression, which decides every match:
// - `counted`, the same expression with callouts around every loop, judges long lines under one
//   budget for the whole search;
// - `exact`, the pattern in RE2, answers exactly as PCRE2 does in linear time, when every construct
//   of the pattern means the same in both engines;
// - `superset`, the pattern in RE2 with assertions dropped, matches at least where PCRE2 matches:
//   a miss there is final, and its leftmost match is where PCRE2 can start looking.
struct LinearForms {
  PcreCode counted;
  std::unique_ptr<const re2::RE2> exact;
  std::unique_ptr<const re2::RE2> superset;
  std::string filter;  // the superset with its flags inline, for PatternFilter; empty when none
};

LinearForms build_linear_forms(std::string_view translated, uint32_t options, bool linear);

// The compiled expression. Its machine code and the linear forms are made on first use: most rules
// of a run are only checked when the configuration loads (their globs leave out the file, or no
// text holds a candidate line), and most runs (a short file, short lines) never need the forms.
struct CompiledPattern::Code {
  PcreCode compiled;
  pcre2_match_context* context = nullptr;
  // No feature that only the backtracking engine gives a meaning to, so PCRE2's automaton matcher
  // may answer a short line on which backtracking ran out of steps.
  bool linear = false;
  std::string translated;
  uint32_t options = 0;

  Code(PcreCode c, pcre2_match_context* ctx) : compiled(std::move(c)), context(ctx) {}
  ~Code() { pcre2_match_context_free(context); }
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;

  // The expression for searching, with its machine code; the first caller compiles it, under the
  // lock, and every search goes through here, so no search reads the code while that happens.
  const pcre2_code* matcher() const {
    if (!machineCode_.load(std::memory_order_acquire)) {
      std::lock_guard lock(machineCodeMutex_);
      if (!machineCode_.load(std::memory_order_relaxed)) {
        // The interpreter serves where JIT is unavailable.
        pcre2_jit_compile(compiled.code, PCRE2_JIT_COMPLETE);
        machineCode_.store(true, std::memory_order_release);
      }
    }
    return compiled.code;
  }

  const LinearForms& forms() const {
    std::call_once(formsBuilt_, [this] { forms_ = build_linear_forms(translated, options, linear); });
    return forms_;
  }

 private:
  mutable std::atomic<bool> machineCode_{false};
  mutable std::mutex machineCodeMutex_;
  mutable std::once_flag formsBuilt_;
  mutable LinearForms forms_;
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

bool needs_backtracking(const pcre2_code* code, std::string_view translated) {
  uint32_t backref_max = 0;
  pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &backref_max);
  return backref_max > 0 || uses_backtracking_features(translated);
}

enum class Jit { yes, no };

pcre2_code* compile_pcre2(std::string_view text, uint32_t options, int& error, PCRE2_SIZE& offset, Jit jit = Jit::yes) {
  pcre2_compile_context* compile_context = pcre2_compile_context_create(nullptr);
  if (compile_context == nullptr) return nullptr;
  pcre2_set_compile_extra_options(compile_context, PCRE2_EXTRA_ALT_BSUX);
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &error, &offset, compile_context);
  pcre2_compile_context_free(compile_context);
  // The interpreter serves where JIT is unavailable.
  if (code != nullptr && jit == Jit::yes) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

// Multi-line in RE2 too: "^" and "$" of a line are then also found inside a whole text.
std::string re2_flags(uint32_t options) {
  std::string flags = "(?";
  if ((options & PCRE2_MULTILINE) != 0) flags += 'm';
  if ((options & PCRE2_DOTALL) != 0) flags += 's';
  if ((options & PCRE2_CASELESS) != 0) flags += 'i';
  if (flags.size() == 2) return "";
  return flags + ")";
}

std::unique_ptr<const re2::RE2> compile_re2(const std::string& text) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(kRe2Memory);
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  auto re = std::make_unique<const re2::RE2>(text, options);
  if (!re->ok()) return nullptr;
  return re;
}

}  // namespace

LinearForms build_linear_forms(std::string_view translated, uint32_t options, bool linear) {
  LinearForms code;
  if (auto counted = with_step_callouts(translated)) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code.counted = PcreCode(compile_pcre2(*counted, options, error, offset));
  }
  std::string flags = re2_flags(options);
  // Case folding tables of the two engines may differ, so a case-insensitive pattern gets no exact
  // form.
  if (linear && (options & PCRE2_CASELESS) == 0) {
    if (auto exact = to_re2_syntax(translated, Re2Form::exact)) code.exact = compile_re2(flags + *exact);
  }
  if (auto superset = to_re2_syntax(translated, Re2Form::superset)) {
    // Multi-line, so that "^" and "$" also hold inside a text, and before a final line feed as
    // PCRE2's "$" does.
    std::string text = "(?m)" + flags + "(?:" + *superset + ")";
    code.superset = compile_re2(text);
    if (code.superset) code.filter = text;
  }
  return code;
}

namespace {

struct MatchData {
  pcre2_match_data* data;
  MatchData() : data(pcre2_match_data_create(1, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
};

bool is_resource_limit(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
         rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_CALLOUT;
}

Match from_rc(int rc) {
  if (rc >= 0) return Match::hit;
  return rc == PCRE2_ERROR_NOMATCH ? Match::miss : Match::failed;
}

int pcre2_search(const pcre2_code* code, pcre2_match_context* context, std::string_view subject, size_t start) {
  // One per thread, used for every search: a search asks only whether there is a match, and making
  // and freeing the data for each of a file's lines under each rule was a tenth of the edit hook.
  thread_local MatchData md;
  auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
  // The JIT's own entry is what pcre2_match calls after its argument checks, which cost as much
  // as matching a short line; a code without machine code answers PCRE2_ERROR_JIT_BADOPTION and
  // goes to pcre2_match.
  int rc = pcre2_jit_match(code, data, subject.size(), start, PCRE2_NO_UTF_CHECK, md.data, context);
  if (rc == PCRE2_ERROR_JIT_BADOPTION) {
    rc = pcre2_match(code, data, subject.size(), start, PCRE2_NO_UTF_CHECK, md.data, context);
  }
  // The JIT's small default stack can run out long before the step limit on a long line; the
  // interpreter keeps its frames on the heap and answers under the same limit.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(code, data, subject.size(), start, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, md.data, context);
  }
  return rc;
}

// Callouts come in pairs around every repeated item (see with_step_callouts): an odd number
// before the item, the next even number after it. Each callout costs one step; the callout after
// an item also pays for the characters the item advanced past the furthest point it had reached
// since it was entered, so a loop that scans to the end of the line costs the bytes it scanned
// even where PCRE2 runs it without a step of its own.
struct StepBudget {
  uint64_t left = 0;
  std::array<size_t, 128> furthest{};
};

int count_step(pcre2_callout_block* block, void* data) {
  auto* budget = static_cast<StepBudget*>(data);
  uint32_t number = block->callout_number;
  size_t item = ((number == 0 ? 1 : number) - 1) / 2 % budget->furthest.size();
  size_t position = block->current_position;
  uint64_t cost = 1;
  if (number % 2 == 1) {
    budget->furthest[item] = position;
  } else if (position > budget->furthest[item]) {
    cost += position - budget->furthest[item];
    budget->furthest[item] = position;
  }
  if (cost > budget->left) return PCRE2_ERROR_CALLOUT;
  budget->left -= cost;
  return 0;
}

// One search of a long line under a budget of steps for all start positions together.
int counted_search(const CompiledPattern::Code& code, std::string_view subject, size_t start) {
  pcre2_match_context* context = pcre2_match_context_copy(code.context);
  if (context == nullptr) return PCRE2_ERROR_NOMEMORY;
  StepBudget budget;
  budget.left = kMatchLimit + kStepsPerByte * subject.size();
  // The budget bounds the search; PCRE2's own count of one attempt would stop a plain long scan.
  pcre2_set_match_limit(context, std::numeric_limits<uint32_t>::max());
  pcre2_set_callout(context, count_step, &budget);
  int rc = pcre2_search(code.forms().counted.code, context, subject, start);
  pcre2_match_context_free(context);
  return rc;
}

bool has_line_feed(std::string_view line) { return std::memchr(line.data(), '\n', line.size()) != nullptr; }

// RE2 reads "$" as the very end, PCRE2 also before a final line feed: the exact form holds only
// for lines without one.
bool exact_applies(const CompiledPattern::Code& code, std::string_view line) {
  return code.forms().exact != nullptr && !has_line_feed(line);
}

Match re2_answer(const re2::RE2& re, std::string_view line) {
  return re2::RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), re) ? Match::hit : Match::miss;
}

// The automaton matcher has no backtracking to explode; on a short line its cost stays small.
Match automaton_match(const CompiledPattern::Code& code, std::string_view subject) {
  MatchData md;
  auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
  std::vector<int> workspace(kInitialDfaWorkspace);
  while (true) {
    int rc = pcre2_dfa_match(code.matcher(), data, subject.size(), 0, PCRE2_NO_UTF_CHECK | PCRE2_DFA_SHORTEST, md.data,
                             nullptr, workspace.data(), workspace.size());
    if (rc != PCRE2_ERROR_DFA_WSSIZE) return from_rc(rc);
    if (workspace.size() >= kMaxDfaWorkspace) return Match::failed;
    workspace.resize(workspace.size() * 2);
  }
}

Match match_long_line(const CompiledPattern::Code& code, std::string_view line) {
  const LinearForms& forms = code.forms();
  if (exact_applies(code, line)) return re2_answer(*forms.exact, line);
  size_t start = 0;
  if (forms.superset) {
    re2::StringPiece found;
    if (!forms.superset->Match(re2::StringPiece(line.data(), line.size()), 0, line.size(), re2::RE2::UNANCHORED, &found,
                               1)) {
      return Match::miss;
    }
    // PCRE2 cannot match further left than the superset; look-behind still sees the text before.
    start = static_cast<size_t>(found.data() - line.data());
  }
  if (forms.counted.code != nullptr) return from_rc(counted_search(code, line, start));
  return from_rc(pcre2_search(code.matcher(), code.context, line, start));
}

}  // namespace

namespace {

util::Result<PcreCode> compile_translated(std::string_view translated, uint32_t options) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  PcreCode code(compile_pcre2(translated, options, error, offset, Jit::no));
  if (code.code != nullptr) return code;
  if (error == 0) return std::unexpected(util::CoreError::plain("out of memory"));
  return std::unexpected(util::CoreError::plain(fmt::format("{} at offset {}", error_text(error), offset)));
}

uint32_t compile_options(const Flags& flags) { return PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_BSUX | flags.options; }

}  // namespace

util::Result<CompiledPattern> compile_pattern(std::string_view pattern, const std::optional<std::string>& flags) {
  Flags read = read_flags(flags);
  std::string translated = translate_pattern(pattern, read.unicode_classes);
  uint32_t options = compile_options(read);
  auto code = compile_translated(translated, options);
  if (!code) return std::unexpected(code.error());
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  if (context == nullptr) return std::unexpected(util::CoreError::plain("out of memory"));
  pcre2_set_match_limit(context, kMatchLimit);
  pcre2_set_depth_limit(context, kMatchLimit);
  auto compiled = std::make_shared<CompiledPattern::Code>(std::move(*code), context);
  compiled->linear = !needs_backtracking(compiled->compiled.code, translated);
  compiled->translated = std::move(translated);
  compiled->options = options;
  return CompiledPattern(std::move(compiled));
}

std::string_view filter_pattern(const CompiledPattern& pattern) { return pattern.code().forms().filter; }

Match is_match(const CompiledPattern& pattern, std::string_view line) {
  // Source files are not always valid UTF-8; a broken byte must not hide the rest of the line.
  if (!util::is_valid_utf8(line)) {
    std::string repaired = util::to_lossy_utf8(line);
    return is_match_utf8(pattern, repaired);
  }
  return is_match_utf8(pattern, line);
}

Match is_match_utf8(const CompiledPattern& pattern, std::string_view line) {
  const CompiledPattern::Code& code = pattern.code();
  if (line.size() >= kLongLine) return match_long_line(code, line);
  int rc = pcre2_search(code.matcher(), code.context, line, 0);
  if (!is_resource_limit(rc)) return from_rc(rc);
  if (exact_applies(code, line)) return re2_answer(*code.forms().exact, line);
  if (code.linear) return automaton_match(code, line);
  return Match::failed;
}

Found find_match_utf8(const CompiledPattern& pattern, std::string_view line, size_t start) {
  // Room for the whole match and a few groups; a pattern with more groups still reports the
  // match and its first group.
  struct GroupData {
    pcre2_match_data* data = pcre2_match_data_create(8, nullptr);
    ~GroupData() { pcre2_match_data_free(data); }
  };
  thread_local GroupData md;
  Found found;
  if (start > line.size()) return found;
  const CompiledPattern::Code& code = pattern.code();
  const pcre2_code* matcher = code.matcher();
  auto* data = reinterpret_cast<PCRE2_SPTR>(line.data());
  int rc = pcre2_jit_match(matcher, data, line.size(), start, PCRE2_NO_UTF_CHECK, md.data, code.context);
  if (rc == PCRE2_ERROR_JIT_BADOPTION || rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(matcher, data, line.size(), start, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, md.data, code.context);
  }
  found.match = from_rc(rc);
  if (found.match != Match::hit) return found;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md.data);
  found.begin = ovector[0];
  found.end = std::max(ovector[0], ovector[1]);  // \K may put the end before the start
  found.valueBegin = found.begin;
  found.valueEnd = found.end;
  // Pairs past the highest group that took part keep whatever an earlier search left there: only
  // rc tells which are this match's (0: more groups than pairs, all of them set).
  if ((rc > 1 || rc == 0) && ovector[2] != PCRE2_UNSET && ovector[3] >= ovector[2]) {
    found.valueBegin = ovector[2];
    found.valueEnd = ovector[3];
  }
  return found;
}

}  // namespace tidewall::regex

#include "gate/js_spans.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace tidewall::gate {
namespace {

bool is_ident(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Keywords after which an expression starts, so that "/" opens a regular expression and "<" a
// JSX element.
bool expression_keyword(std::string_view word) {
  static constexpr std::array<std::string_view, 15> kWords = {"return", "typeof", "instanceof", "in",    "of",
                                                              "new",    "delete", "void",       "throw", "case",
                                                              "do",     "else",   "yield",      "await", "default"};
  for (std::string_view w : kWords) {
    if (w == word) return true;
  }
  return false;
}

// What a frame of the nesting stack is reading.
enum class Mode : uint8_t {
  code,       // plain code; `braces` counts "{" opened inside it
  template_,  // template text between "`" and "${" or the closing "`"
  jsxTag,     // inside "<name ...>" or "</name>"
  jsxText,    // children of an element
};

struct Frame {
  Mode mode;
  int braces = 0;        // code: "{" still open; the frame ends at the "}" that closes none
  int elements = 0;      // jsx frames: elements still open
  bool closing = false;  // jsxTag: a "</...>" tag
};

class Scanner {
 public:
  Scanner(std::string_view text, bool jsx) : text_(text), jsx_(jsx) { stack_.push_back(Frame{Mode::code}); }

  std::vector<Span> run() {
    while (pos_ < text_.size()) {
      switch (stack_.back().mode) {
        case Mode::code:
          code_step();
          break;
        case Mode::template_:
          template_step();
          break;
        case Mode::jsxTag:
          jsx_tag_step();
          break;
        case Mode::jsxText:
          jsx_text_step();
          break;
      }
    }
    return std::move(spans_);
  }

 private:
  void mark(size_t from, size_t to, SpanKind kind) {
    to = std::min(to, text_.size());
    if (from >= to) return;
    if (!spans_.empty() && spans_.back().end == from && spans_.back().kind == kind) {
      spans_.back().end = to;
    } else {
      spans_.push_back(Span{from, to, kind});
    }
  }

  // The kind of a byte already read (looking back is rare: at "/" and "<").
  SpanKind kind_of(size_t i) const {
    auto after = std::upper_bound(spans_.begin(), spans_.end(), i, [](size_t x, const Span& s) { return x < s.begin; });
    if (after == spans_.begin()) return SpanKind::code;
    --after;
    return i < after->end ? after->kind : SpanKind::code;
  }

  // The first byte of the span holding byte i (a comment being stepped over whole: a long
  // comment before many slashes must not be walked byte by byte each time).
  size_t span_start(size_t i) const {
    auto after = std::upper_bound(spans_.begin(), spans_.end(), i, [](size_t x, const Span& s) { return x < s.begin; });
    return after == spans_.begin() ? i : std::prev(after)->begin;
  }

  char at(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  // Whether an expression may start at `pos`, judged by the last significant token before it:
  // after a name, a number, a literal, ")" or "]" a "/" divides and a "<" compares; after an
  // operator, punctuation or a keyword like return they open a regex literal or an element.
  // Looking back over what is already read costs only at the rare "/" and "<".
  bool expression_may_start(size_t pos) const {
    size_t i = pos;
    while (i > 0) {
      char c = text_[i - 1];
      SpanKind kind = kind_of(i - 1);
      if (kind == SpanKind::comment) {
        i = span_start(i - 1);
        continue;
      }
      if (is_space(c)) {
        --i;
        continue;
      }
      if (kind == SpanKind::text) return false;  // a string, template or regex just ended
      if (c == ')' || c == ']') return false;
      if (!is_ident(c)) return true;
      size_t end = i;
      while (i > 0 && is_ident(text_[i - 1])) --i;
      std::string_view word = text_.substr(i, end - i);
      if (i > 0 && text_[i - 1] == '.') return false;  // a property named like a keyword
      return !(word.front() >= '0' && word.front() <= '9') && expression_keyword(word);
    }
    return true;
  }

  void line_comment() {
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    mark(pos_, end, SpanKind::comment);
    pos_ = end;
  }

  void block_comment() {
    size_t end = text_.find("*/", pos_ + 2);
    end = end == std::string_view::npos ? text_.size() : end + 2;
    mark(pos_, end, SpanKind::comment);
    pos_ = end;
  }

  void quoted(char quote) {
    size_t i = pos_ + 1;
    while (i < text_.size() && text_[i] != quote && text_[i] != '\n') i += text_[i] == '\\' ? 2 : 1;
    size_t end = i < text_.size() && text_[i] == quote ? i + 1 : std::min(i, text_.size());
    mark(pos_, end, SpanKind::text);
    pos_ = end;
  }

  void regex_literal() {
    size_t i = pos_ + 1;
    bool in_class = false;
    while (i < text_.size() && text_[i] != '\n') {
      char c = text_[i];
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '[') in_class = true;
      if (c == ']') in_class = false;
      if (c == '/' && !in_class) break;
      ++i;
    }
    if (i < text_.size() && text_[i] == '/') {
      ++i;
      while (i < text_.size() && is_ident(text_[i])) ++i;  // flags
    }
    i = std::min(i, text_.size());
    mark(pos_, i, SpanKind::text);
    pos_ = i;
  }

  // "<" followed by a name or ">" where an expression may start opens an element.
  bool jsx_opens() const {
    if (!jsx_ || !expression_may_start(pos_)) return false;
    char next = at(pos_ + 1);
    return next == '>' || (is_ident(next) && !(next >= '0' && next <= '9'));
  }

  // Code is most of a text and needs no marking (every byte starts as code): skip to the next
  // byte that can change the state.
  void code_step() {
    static constexpr std::array<bool, 256> kStops = [] {
      std::array<bool, 256> stops{};
      for (unsigned char c : std::string_view("'\"`/{}<")) stops[c] = true;
      return stops;
    }();
    size_t i = pos_;
    while (i < text_.size() && !kStops[static_cast<unsigned char>(text_[i])]) ++i;
    pos_ = i;
    if (pos_ >= text_.size()) return;
    char c = text_[pos_];
    Frame& frame = stack_.back();
    if (c == '/' && at(pos_ + 1) == '/') return line_comment();
    if (c == '/' && at(pos_ + 1) == '*') return block_comment();
    if (c == '\'' || c == '"') return quoted(c);
    if (c == '`') {
      mark(pos_, pos_ + 1, SpanKind::text);
      ++pos_;
      stack_.push_back(Frame{Mode::template_});
      return;
    }
    if (c == '/' && expression_may_start(pos_)) return regex_literal();
    if (c == '<' && jsx_opens()) {
      ++pos_;
      stack_.push_back(Frame{Mode::jsxTag, 0, 1, false});
      return;
    }
    if (c == '{') {
      ++frame.braces;
    } else if (c == '}') {
      if (frame.braces == 0 && stack_.size() > 1) {
        // The "}" closing a template placeholder or a JSX expression.
        stack_.pop_back();
        ++pos_;
        return;
      }
      if (frame.braces > 0) --frame.braces;
    }
    ++pos_;
  }

  void template_step() {
    size_t i = pos_;
    while (i < text_.size()) {
      char c = text_[i];
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '`' || (c == '$' && at(i + 1) == '{')) break;
      ++i;
    }
    i = std::min(i, text_.size());
    mark(pos_, i, SpanKind::text);
    pos_ = i;
    if (pos_ >= text_.size()) return;
    if (text_[pos_] == '`') {
      mark(pos_, pos_ + 1, SpanKind::text);
      ++pos_;
      stack_.pop_back();
      return;
    }
    pos_ += 2;  // "${" is code
    stack_.push_back(Frame{Mode::code});
  }

  void jsx_tag_step() {
    char c = text_[pos_];
    Frame& frame = stack_.back();
    if (c == '/' && at(pos_ + 1) == '>') {
      // A self-closing element.
      pos_ += 2;
      element_closed();
      return;
    }
    if (c == '/' && at(pos_ + 1) != '/' && at(pos_ + 1) != '*') {
      frame.closing = true;
      ++pos_;
      return;
    }
    if (c == '/' && at(pos_ + 1) == '/') return line_comment();
    if (c == '/' && at(pos_ + 1) == '*') return block_comment();
    if (c == '"' || c == '\'') {
      // Attribute strings may span lines and know no escapes.
      size_t end = text_.find(c, pos_ + 1);
      end = end == std::string_view::npos ? text_.size() : end + 1;
      mark(pos_, end, SpanKind::text);
      pos_ = end;
      return;
    }
    if (c == '{') {
      ++pos_;
      stack_.push_back(Frame{Mode::code});
      return;
    }
    if (c == '>') {
      ++pos_;
      if (frame.closing) {
        frame.closing = false;
        frame.elements -= 2;  // the closing tag's own count and the element it closes
        if (frame.elements <= 0) {
          stack_.pop_back();
          return;
        }
      }
      frame.mode = Mode::jsxText;
      return;
    }
    ++pos_;
  }

  void element_closed() {
    Frame& frame = stack_.back();
    --frame.elements;
    if (frame.elements <= 0) {
      stack_.pop_back();
      return;
    }
    frame.mode = Mode::jsxText;
  }

  void jsx_text_step() {
    Frame& frame = stack_.back();
    size_t i = pos_;
    while (i < text_.size() && text_[i] != '<' && text_[i] != '{') ++i;
    mark(pos_, i, SpanKind::text);
    pos_ = i;
    if (pos_ >= text_.size()) return;
    if (text_[pos_] == '{') {
      ++pos_;
      stack_.push_back(Frame{Mode::code});
      return;
    }
    // "<": a nested element, or the closing tag of one.
    ++pos_;
    ++frame.elements;
    frame.mode = Mode::jsxTag;
  }

  std::string_view text_;
  bool jsx_;
  std::vector<Span> spans_;
  std::vector<Frame> stack_;
  size_t pos_ = 0;
};

}  // namespace

JsSpans js_spans(std::string_view text, bool jsx) { return JsSpans(Scanner(text, jsx).run()); }

SpanKind JsSpans::kind_at(size_t offset) const {
  auto after =
      std::upper_bound(spans_.begin(), spans_.end(), offset, [](size_t x, const Span& s) { return x < s.begin; });
  if (after == spans_.begin()) return SpanKind::code;
  --after;
  return offset < after->end ? after->kind : SpanKind::code;
}

std::span<const Span> JsSpans::overlapping(size_t begin, size_t end) const {
  auto first = std::upper_bound(spans_.begin(), spans_.end(), begin, [](size_t x, const Span& s) { return x < s.end; });
  auto last = std::lower_bound(first, spans_.end(), end, [](const Span& s, size_t x) { return s.begin < x; });
  return std::span<const Span>(first, last);
}

bool is_js_source(std::string_view path) {
  static constexpr std::array<std::string_view, 8> kExtensions = {".js", ".jsx", ".mjs", ".cjs",
                                                                  ".ts", ".tsx", ".mts", ".cts"};
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view ext) { return path.ends_with(ext); });
}

bool may_hold_jsx(std::string_view path) { return path.ends_with(".tsx") || path.ends_with(".jsx"); }

}  // namespace tidewall::gate

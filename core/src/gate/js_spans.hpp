#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A small JavaScript/TypeScript tokenizer that tells, for every byte of a source text, whether it
// is code, part of a comment, or inside a literal (string, template text, regular expression, JSX
// text). Rules about code use it to skip what only looks like code: "as any" in a sentence, eval(
// in a comment. It reads the whole text in one pass, so block comments and template literals that
// span lines are known on every line they cover.
namespace tidewall::gate {

enum class SpanKind : uint8_t {
  code,
  comment,  // the comment markers included
  text,     // contents and quotes of string, template and regex literals; JSX text
};

// One stretch of comment or literal text, [begin, end) in bytes of the whole text.
struct Span {
  size_t begin;
  size_t end;
  SpanKind kind;
};

// The comment and literal spans of a text, in text order and not overlapping; every byte outside
// them is code. A list of stretches rather than a kind per byte: a file's spans cost a few
// hundred bytes where a byte map would cost as much memory as the file.
class JsSpans {
 public:
  JsSpans() = default;
  explicit JsSpans(std::vector<Span> spans) : spans_(std::move(spans)) {}

  SpanKind kind_at(size_t offset) const;
  // The spans that share at least one byte with [begin, end).
  std::span<const Span> overlapping(size_t begin, size_t end) const;
  const std::vector<Span>& spans() const { return spans_; }

 private:
  std::vector<Span> spans_;
};

// The spans of `text`. `jsx`: the text may hold JSX elements (a .tsx or .jsx file); otherwise "<"
// is always an operator or a type argument.
//
// What it knows: "//" and "/* */" comments; '...' and "..." strings with escapes; template
// literals with "${...}" nesting to any depth (templates inside placeholders included); regular
// expression literals, told apart from division by the token before the slash, with "/" inside
// character classes; JSX elements with attributes, "{...}" expressions and nested elements. A
// construct left open at the end of the text runs to its end. Never fails: text it does not
// understand is code.
JsSpans js_spans(std::string_view text, bool jsx);

// Whether a path names a JavaScript or TypeScript file (.js, .jsx, .mjs, .cjs, .ts, .tsx, .mts,
// .cts), the only files whose spans js_spans can tell.
bool is_js_source(std::string_view path);

// Whether a path names a file whose text may hold JSX (".tsx", ".jsx").
bool may_hold_jsx(std::string_view path);

}  // namespace tidewall::gate

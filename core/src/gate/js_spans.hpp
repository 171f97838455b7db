#pragma once

#include <cstdint>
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

// The kind of each byte of `text`. `jsx`: the text may hold JSX elements (a .tsx or .jsx file);
// otherwise "<" is always an operator or a type argument.
//
// What it knows: "//" and "/* */" comments; '...' and "..." strings with escapes; template
// literals with "${...}" nesting to any depth (templates inside placeholders included); regular
// expression literals, told apart from division by the token before the slash, with "/" inside
// character classes; JSX elements with attributes, "{...}" expressions and nested elements. A
// construct left open at the end of the text runs to its end. Never fails: text it does not
// understand is code.
std::vector<SpanKind> js_span_kinds(std::string_view text, bool jsx);

// Whether a path names a JavaScript or TypeScript file (.js, .jsx, .mjs, .cjs, .ts, .tsx, .mts,
// .cts), the only files whose spans js_span_kinds can tell.
bool is_js_source(std::string_view path);

// Whether a path names a file whose text may hold JSX (".tsx", ".jsx").
bool may_hold_jsx(std::string_view path);

}  // namespace tidewall::gate

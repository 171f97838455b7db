#include "audit/measures.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "regex/regex.hpp"
#include "util/text.hpp"

namespace tidewall::audit {
namespace {

// The measures' own fixed expressions, compiled once on first use. A failure to compile is a
// fault of this program, not of the input: text_measures_ready() names it, and the audit reports
// it instead of measuring nothing.
struct FixedExpressions {
  std::optional<regex::Regex> function_marker;
  std::optional<regex::Regex> barrel_line;
  std::optional<regex::Regex> declaration_line;
  std::string failure;  // the first expression that did not compile, with PCRE2's reason
};

FixedExpressions compile_expressions() {
  FixedExpressions fixed;
  auto compile = [&](std::optional<regex::Regex>& slot, const char* pattern) {
    auto compiled = regex::Regex::compile(pattern);
    if (compiled) {
      slot = std::move(*compiled);
    } else if (fixed.failure.empty()) {
      fixed.failure = "cannot compile " + std::string(pattern) + ": " + compiled.error().detail;
    }
  };
  compile(fixed.function_marker, R"(\bfunction\b|=>)");
  compile(fixed.barrel_line, R"(^export\s+(\*|\{[^}]*\})\s+from\s)");
  compile(fixed.declaration_line,
          R"(^(export\s+)?(const|let|var|function|async function|class|type|interface|enum)\b)");
  return fixed;
}

const FixedExpressions& expressions() {
  static const FixedExpressions fixed = compile_expressions();
  return fixed;
}

// What the declaration expression answers for a line of ASCII bytes only, without running it:
// absent when the line is no declaration, else whether it is exported. On ASCII, \s is the six
// bytes below and a word byte is a letter, digit or "_", with Unicode classes or without.
// Other lines go to the expression itself (it decides Unicode spaces and letters, and invalid
// UTF-8).
std::optional<bool> ascii_declaration(std::string_view line) {
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  // A keyword at `at`, ending where a word does.
  auto keyword_at = [&](size_t at) {
    static constexpr std::string_view kKeywords[] = {"const", "let",  "var",       "function", "async function",
                                                     "class", "type", "interface", "enum"};
    std::string_view rest = line.substr(at);
    for (std::string_view keyword : kKeywords) {
      if (rest.starts_with(keyword)) return rest.size() == keyword.size() || !is_word(rest[keyword.size()]);
    }
    return false;
  };
  constexpr std::string_view kExport = "export";
  if (line.starts_with(kExport) && line.size() > kExport.size() && is_space(line[kExport.size()])) {
    size_t at = kExport.size();
    while (at < line.size() && is_space(line[at])) ++at;
    if (keyword_at(at)) return true;
    // "export" itself is no keyword: without its spaces the line cannot match either.
    return std::nullopt;
  }
  if (keyword_at(0)) return false;
  return std::nullopt;
}

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_comment_start(std::string_view line) {
  return line.starts_with("//") || line.starts_with("/*") || line.starts_with("*");
}

}  // namespace

util::Result<void> text_measures_ready() {
  const FixedExpressions& fixed = expressions();
  if (!fixed.failure.empty()) return std::unexpected(util::CoreError::plain(fixed.failure));
  return {};
}

LocAndFunctions count_loc_and_functions(std::string_view text) {
  LocAndFunctions counts;
  for (std::string_view line : util::split_lines(text)) {
    if (!util::trim(line).empty()) ++counts.loc;
  }
  if (const auto& marker = expressions().function_marker) counts.fns = marker->count_matches(text);
  return counts;
}

std::optional<std::string> area_of(std::string_view path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    std::string_view rest;
    if (path == root) {
      rest = {};
    } else if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/') {
      rest = path.substr(root.size() + 1);
    } else {
      continue;
    }
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return root_area(root);
    return root + "/" + std::string(rest.substr(0, slash));
  }
  return std::nullopt;
}

std::string root_area(std::string_view root) { return std::string(root) + "/(root)"; }

DeclarationCount count_declarations(std::string_view text) {
  DeclarationCount count;
  const auto& declaration_line = expressions().declaration_line;
  if (!declaration_line) return count;
  for (std::string_view line : util::split_lines(text)) {
    if (is_ascii(line)) {
      if (std::optional<bool> exported = ascii_declaration(line)) {
        ++count.decls;
        if (*exported) ++count.exported;
      }
      continue;
    }
    auto groups = declaration_line->captures(line);
    if (!groups) continue;
    ++count.decls;
    if (groups->size() > 1 && !(*groups)[1].empty()) ++count.exported;
  }
  return count;
}

bool is_barrel(std::string_view text) {
  const auto& barrel_line = expressions().barrel_line;
  if (!barrel_line) return false;
  bool any_code = false;
  for (std::string_view line : util::split_lines(text)) {
    std::string_view code = util::trim(line);
    if (code.empty() || is_comment_start(code)) continue;
    if (!barrel_line->search(code)) return false;
    any_code = true;
  }
  return any_code;
}

std::string_view folder_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace tidewall::audit

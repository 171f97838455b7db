#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace tidewall::audit {

// The per-file text measures of the audit. "Lines" are split at line feeds, a carriage return
// before one is dropped, and a final line feed starts no further line.

// Whether the fixed expressions behind the counts below compiled; the error names the one that did
// not. Until then a count built on one is zero (and no file is a barrel), so a caller checks first.
[[nodiscard]] util::Result<void> text_measures_ready();

struct LocAndFunctions {
  size_t loc = 0;  // lines that are not blank
  size_t fns = 0;  // matches of "\bfunction\b|=>" over the whole text
};

LocAndFunctions count_loc_and_functions(std::string_view text);

// "{root}/{first directory}" for a file below a directory of a root, "{root}/(root)" for a file
// directly in one, nothing for a file outside every root. Roots are tried in configuration order.
std::optional<std::string> area_of(std::string_view path, const std::vector<std::string>& roots);

// The label of a root's own files.
std::string root_area(std::string_view root);

struct DeclarationCount {
  size_t decls = 0;     // lines beginning a declaration (const, function, class, type, ...)
  size_t exported = 0;  // of those, the lines that begin with "export"
};

DeclarationCount count_declarations(std::string_view text);

// A file whose every code line (comments and blank lines aside) re-exports from another module;
// a file without code is not one.
bool is_barrel(std::string_view text);

// The folder a file lies in ("src/cart" for src/cart/a.ts, "" for a file at the top).
std::string_view folder_of(std::string_view path);

}  // namespace tidewall::audit

#pragma once

#include <string_view>

// The built-in rule documents, generated at build time from rules/packs/*.json
// (cmake/EmbedFile.cmake): the files' exact bytes.
namespace tidewall::rules::embedded {
std::string_view baseline_json();
std::string_view stacks_json();
std::string_view ux_json();
}  // namespace tidewall::rules::embedded

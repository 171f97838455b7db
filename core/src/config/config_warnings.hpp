#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/resolved_config.hpp"

namespace tidewall::config {

// The names a configuration file may use where a misspelling is silently ignored or silently
// matches nothing: top-level keys, checker names under [checkers], severity words in [gate].
struct WrittenNames {
  std::vector<std::string> topLevelKeys;
  std::vector<std::string> checkerNames;
  std::vector<std::string> gateSeverities;
};

// One warning per name the program does not know, each naming the closest known one:
// "unknown key `baselines` — did you mean `baseline`?". The file format still accepts them.
std::vector<std::string> unknown_name_warnings(const WrittenNames& names);

// The warning for a configuration under which no regex rule and no known checker ever runs
// (only the built-in AST rules would); absent when something is enabled.
std::optional<std::string> nothing_enabled_warning(const ResolvedConfig& config);

// The known name nearest to `name` by edit distance, letter case counting least.
std::string closest_name(std::string_view name, std::span<const std::string_view> known);

}  // namespace tidewall::config

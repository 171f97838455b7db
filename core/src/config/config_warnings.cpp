/*
 * Builds warnings for names a configuration uses that the program does not know, and for a
 * configuration that checks nothing. Unknown names are found by exact match against fixed lists of
 * top-level keys, `kCheckerNames` and severity words. Each warning suggests the nearest known name
 * from `closest_name`, which ranks candidates by a case-weighted edit distance.
 * `nothing_enabled_warning` looks in turn at resolved rules, UX AST severities, project AST rule
 * folders and checker entries.
 */
#include "config/config_warnings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <span>
#include <system_error>

namespace tidewall::config {
namespace {

const std::vector<std::string_view> kTopLevelKeys = {
    "roots", "exts",         "skipDirs", "baseline",           "stack", "rules", "astRules", "astDisable", "checkers",
    "gate",  "suppressions", "fixtures", "checkerConcurrency", "ux"};
const std::vector<std::string_view> kSeverities = {"critical", "high", "medium", "low"};

// ASCII-only lowering with no locale, so only A to Z count as a case change.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edit distance in halves: a change of letter case alone costs 1, any other edit 2, so
// "Critical" lands on "critical" before anything else.
size_t distance(std::string_view a, std::string_view b) {
  // Single-row dynamic programming: `row[j]` holds the cost between the first i letters of `a` and
  // the first j of `b`, starting at 2 per insertion.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = 2 * j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // `diagonal` carries the previous row's `row[j - 1]`, which the in-place update would
    // otherwise overwrite.
    size_t diagonal = row[0];
    row[0] = 2 * i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t swap = a[i - 1] == b[j - 1] ? 0 : lower(a[i - 1]) == lower(b[j - 1]) ? 1 : 2;
      // Example: "Critical" against "critical" costs 1 (the case of the first letter), against
      // "high" far more, so the suggestion is "critical".
      size_t next = std::min({row[j] + 2, row[j - 1] + 2, diagonal + swap});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

bool known(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Only a strictly smaller distance replaces the best, so a tie keeps the earlier candidate; an
// empty list yields an empty string.
std::string closest_name(std::string_view name, std::span<const std::string_view> known_names) {
  std::string_view best;
  size_t best_distance = SIZE_MAX;
  for (std::string_view candidate : known_names) {
    size_t d = distance(name, candidate);
    if (d < best_distance) {
      best = candidate;
      best_distance = d;
    }
  }
  return std::string(best);
}

// Warnings come in this order: top-level keys, then checker names, then gate severities, each
// group in the order given.
std::vector<std::string> unknown_name_warnings(const WrittenNames& names) {
  std::vector<std::string> warnings;
  for (const std::string& key : names.topLevelKeys) {
    if (known(key, kTopLevelKeys)) continue;
    warnings.push_back(
        fmt::format("unknown key `{}` — did you mean `{}`? (ignored)", key, closest_name(key, kTopLevelKeys)));
  }
  for (const std::string& name : names.checkerNames) {
    if (known(name, kCheckerNames)) continue;
    warnings.push_back(fmt::format("unknown checker `[checkers.{}]` — did you mean `{}`? (it never runs)", name,
                                   closest_name(name, kCheckerNames)));
  }
  for (const std::string& word : names.gateSeverities) {
    if (known(word, kSeverities)) continue;
    warnings.push_back(fmt::format("unknown severity `{}` in [gate] — did you mean `{}`? (it blocks nothing)", word,
                                   closest_name(word, kSeverities)));
  }
  return warnings;
}

std::optional<std::string> nothing_enabled_warning(const ResolvedConfig& config) {
  // Any resolved regex rule or UX AST severity counts as enabled.
  if (!config.rules.empty() || !config.uxAstSeverity.empty()) return std::nullopt;
  // The first folder is the built-in AST rules', which run under every configuration; a
  // project's own folder counts when it holds anything.
  for (size_t i = 1; i < config.astRuleDirs.size(); ++i) {
    std::error_code ec;
    // When a folder cannot be read, `is_empty` sets `ec` and returns false; the `!ec` test keeps
    // such a folder from counting as non-empty.
    if (!std::filesystem::is_empty(config.astRuleDirs[i], ec) && !ec) return std::nullopt;
  }
  // Any entry with a known checker name counts, whatever its settings hold.
  for (const auto& [name, settings] : config.checkers) {
    if (known(name, kCheckerNames)) return std::nullopt;
  }
  return std::string(
      "the configuration enables no rule pack and no checker — files are NOT checked by any rule pack or "
      "checker; add one, for example baseline = [\"no-stubs\", \"ts-suppress\", \"as-any\"]");
}

}  // namespace tidewall::config

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "regex/pattern.hpp"

namespace tidewall::rules {

// One regex rule as the built-in rule documents hold it.
struct Pattern {
  std::string id;
  std::string title;
  std::string category;
  std::string severity;
  std::string pattern;
  std::string description;
  std::string resolution;
  std::optional<std::string> flags;
  std::optional<std::string> canary;
  std::vector<std::string> negativeCanary;
  std::vector<std::string> includeGlobs;
  std::vector<std::string> excludeGlobs;
  std::optional<uint64_t> minFiles;
  // Where in the text a match may begin (see rules/where.hpp); absent: anywhere.
  std::optional<std::string> where;
  // The validator the matcher runs on each match (see rules/validators.hpp); absent: none.
  std::optional<std::string> validate;

  bool operator==(const Pattern&) const = default;
};

// A rule that passed validate_rule (rules/rule_list.hpp), with the pattern compiled there; the
// gate matches with that compiled pattern, so each pattern is compiled once per run.
struct CheckedRule {
  Pattern rule;
  regex::CompiledPattern compiled;
};

}  // namespace tidewall::rules

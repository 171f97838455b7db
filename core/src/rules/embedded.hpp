#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The built-in rule documents (rules/packs/*.json) as constant tables, generated at build time by
// build-tools/rule_tables: the program learns its rules without parsing JSON. Pack and sub-module
// names come in ascending byte order, rules in the order of their document.
namespace tidewall::rules::embedded {

// One rule object; absent title, category and description read as empty.
struct RuleRecord {
  std::string_view id;
  std::string_view title;
  std::string_view category;
  std::string_view severity;
  std::string_view pattern;
  std::string_view description;
  std::string_view resolution;
  std::optional<std::string_view> flags;
  std::optional<std::string_view> canary;
  std::span<const std::string_view> negativeCanary;
  std::span<const std::string_view> includeGlobs;
  std::span<const std::string_view> excludeGlobs;
  std::optional<std::uint64_t> minFiles;
  std::optional<std::string_view> where;
  std::optional<std::string_view> validate;
};

// A pack of baseline.json or stacks.json.
struct PackRecord {
  std::string_view name;
  std::span<const RuleRecord> rules;
};

// A sub-module of ux.json.
struct UxModuleRecord {
  std::string_view name;
  std::string_view defaultSeverity;
  std::span<const std::string_view> astIds;
  std::span<const RuleRecord> regex;
};

std::span<const PackRecord> baseline_pack_records();
std::span<const PackRecord> stack_pack_records();
std::span<const UxModuleRecord> ux_module_records();

}  // namespace tidewall::rules::embedded

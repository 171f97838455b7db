#pragma once

#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "rules/pattern.hpp"
#include "util/error.hpp"

namespace tidewall::rules {

// The value of one `ux` entry of the configuration: a boolean, a string, or anything else.
struct OtherValue {
  bool operator==(const OtherValue&) const = default;
};
using UxValue = std::variant<bool, std::string, OtherValue>;

// The configuration's choice of rule packs.
struct RuleSelection {
  std::vector<std::string> baseline;
  std::vector<std::string> stack;
  std::vector<std::string> rules;  // project rule packs; must be empty
  // `ux` entries in ascending byte order of their keys.
  std::vector<std::pair<std::string, UxValue>> ux;
};

struct ResolvedRules {
  std::vector<CheckedRule> rules;
  std::map<std::string, std::string> uxAstSeverity;  // AST id -> severity of its enabled sub-module
};

// Resolves the packs into the ordered, validated, de-duplicated rule list. The errors are plain
// sentences ("unknown baseline pack ..."), printed after "tidewall: ".
[[nodiscard]] util::Result<ResolvedRules> resolve_rules(const RuleSelection& selection);

// Whether some enabled sub-module among `ux` lists AST ids (so the UX AST rules take part). Answers
// from a table built from the UX document, without parsing it; keys it does not know are left to
// resolve_rules to refuse.
[[nodiscard]] bool ux_lists_ast_ids(const std::vector<std::pair<std::string, UxValue>>& ux);

// Every AST id that belongs to some UX sub-module of the built-in document, enabled or not.
const std::set<std::string>& all_ux_ast_ids();

}  // namespace tidewall::rules

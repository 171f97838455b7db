#pragma once

#include <vector>

#include "rules/pattern.hpp"
#include "util/error.hpp"

// Steps of rule resolution that work on any rule, not only on the built-in ones.
namespace tidewall::rules {

// Checks that `id`, `severity`, `pattern` and `resolution` are not empty (in that order) and
// that the pattern compiles under its flags, then that `where` and `validate` name what exists;
// the rule passes with its compiled pattern. Errors: "rule missing "{member}" (id={id or ?})",
// "bad regex: {reason}", "rule {id}: "where" must name ...", "rule {id}: unknown validator ...".
[[nodiscard]] util::Result<CheckedRule> validate_rule(Pattern rule);

// Keeps one rule per id: at the position of the id's first occurrence, with the contents of its
// last one, so a later pack can restate a rule without reordering the list.
std::vector<CheckedRule> dedupe_by_id(std::vector<CheckedRule> rules);

}  // namespace tidewall::rules

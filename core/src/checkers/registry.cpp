/*
 * Pairs each checker name from config::kCheckerNames with that checker's detect and run functions
 * in one fixed table, and hands the table out as a span. A compile-time check stops the build when
 * the table's names differ from kCheckerNames in count or in order.
 */
#include "checkers/registry.hpp"

#include <array>

#include "checkers/depcruise.hpp"
#include "checkers/diff_shape.hpp"
#include "checkers/jscpd.hpp"
#include "checkers/knip.hpp"
#include "checkers/seamprobe.hpp"
#include "checkers/tsc.hpp"
#include "checkers/type_coverage.hpp"
#include "config/checker_settings.hpp"

namespace tidewall::checkers {
namespace {

constexpr std::array<CheckerEntry, 7> kRegistry = {{
    {config::checker_name::tsc, &tsc::detect, &tsc::run},
    {config::checker_name::knip, &knip::detect, &knip::run},
    {config::checker_name::jscpd, &jscpd::detect, &jscpd::run},
    {config::checker_name::depcruise, &depcruise::detect, &depcruise::run},
    {config::checker_name::seamprobe, &seamprobe::detect, &seamprobe::run},
    {config::checker_name::typeCoverage, &type_coverage::detect, &type_coverage::run},
    {config::checker_name::diffShape, &diff_shape::detect, &diff_shape::run},
}};

// Compares the names one by one at compile time, so adding a checker to kCheckerNames without a
// table entry, or reordering either list, fails the static_assert below.
constexpr bool names_every_checker_in_order() {
  if (kRegistry.size() != config::kCheckerNames.size()) return false;
  for (size_t i = 0; i < kRegistry.size(); ++i) {
    if (kRegistry[i].name != config::kCheckerNames[i]) return false;
  }
  return true;
}
static_assert(names_every_checker_in_order(), "the registry must list config::kCheckerNames, in that order");

}  // namespace

std::span<const CheckerEntry> default_registry() { return kRegistry; }

}  // namespace tidewall::checkers

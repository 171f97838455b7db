#include "checkers/registry.hpp"

#include <array>

#include "checkers/depcruise.hpp"
#include "checkers/diff_shape.hpp"
#include "checkers/jscpd.hpp"
#include "checkers/knip.hpp"
#include "checkers/seamprobe.hpp"
#include "checkers/tsc.hpp"
#include "checkers/type_coverage.hpp"

namespace tidewall::checkers {
namespace {

constexpr std::array<CheckerEntry, 7> kRegistry = {{
    {"tsc", &tsc::detect, &tsc::run},
    {"knip", &knip::detect, &knip::run},
    {"jscpd", &jscpd::detect, &jscpd::run},
    {"depcruise", &depcruise::detect, &depcruise::run},
    {"seamprobe", &seamprobe::detect, &seamprobe::run},
    {"type-coverage", &type_coverage::detect, &type_coverage::run},
    {"diff-shape", &diff_shape::detect, &diff_shape::run},
}};

}  // namespace

std::span<const CheckerEntry> default_registry() { return kRegistry; }

}  // namespace tidewall::checkers

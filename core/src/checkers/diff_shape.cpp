/*
 * Flags a staged commit whose files fall into more areas than the diffShape.maxDirs setting
 * allows, where an area is a root plus the first directory under it. run maps each staged file to
 * an area with area_of and collects the areas in a sorted set. When the count exceeds the limit it
 * emits one high-severity hygiene violation on the first staged file, naming up to eight areas.
 * Any other scope, or a missing or empty file list, yields no result.
 */
#include "checkers/diff_shape.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "checkers/source_line.hpp"
#include "util/text.hpp"

namespace tidewall::checkers::diff_shape {
namespace {

constexpr size_t kListedAreas = 8;

// The area of a file under the first root that holds it; nothing when no root does.
std::optional<std::string> area_of(std::string_view file, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (file == root) return root + "/(root)";
    // A '/' must follow the root, so with root "src" the file "srcx/a.ts" is skipped;
    // "src/ui/a.ts" gives area "src/ui" and "src/a.ts" gives "src/(root)".
    if (!util::starts_with(file, root) || file.size() <= root.size() || file[root.size()] != '/') continue;
    std::string_view rest = file.substr(root.size() + 1);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return root + "/(root)";
    return fmt::format("{}/{}", root, rest.substr(0, slash));
  }
  return std::nullopt;
}

}  // namespace

DetectResult detect(const CheckerInput& /*input*/) { return DetectResult{true, std::nullopt}; }

RunResult run(const CheckerInput& input, const CheckScope& scope) {
  const config::ResolvedConfig& config = input.config;
  if (scope.scope != model::ScanScope::staged || !scope.files || scope.files->empty()) return {};
  const uint64_t limit = input.settings.diffShape.maxDirs;
  std::set<std::string> areas;  // byte-wise order, as the resolution lists them
  for (const std::string& file : *scope.files) {
    if (auto area = area_of(file, config.roots)) areas.insert(std::move(*area));
  }
  // Reaching the limit still passes: with maxDirs 3, three areas are fine and a fourth one
  // reports.
  if (areas.size() <= limit) return {};

  std::vector<std::string> listed(areas.begin(), std::next(areas.begin(), std::min(areas.size(), kListedAreas)));
  model::Violation violation;
  violation.ruleId = "diff-shape-mixed-concerns";
  violation.severity = "high";
  violation.category = "hygiene";
  violation.file = scope.files->front();
  violation.message = truncate_message(fmt::format("staged files span {} areas (max {})", areas.size(), limit));
  violation.resolution = "Split into focused commits. Areas: " + util::join(listed, ", ");
  violation.engine = "checker:diff-shape";
  violation.line = 1;
  return RunResult{{std::move(violation)}, {}};
}

}  // namespace tidewall::checkers::diff_shape

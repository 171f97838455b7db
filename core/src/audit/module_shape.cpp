/*
 * Finds module-shape findings of two kinds. Per-file findings come from each text's declarations
 * and re-exports: shallow export surface and barrel. Graph findings come from a depcruise run:
 * fan-out god and single-consumer. measure_module_shape collects the file findings in the order of
 * context.texts, adds the graph findings after them, caps the list at kMaxShapeLines, and splits
 * each finding into a display line and a JSON item kept in matching order. A graph that cannot be
 * read becomes the result's notice, while the file findings still report. The *_lines functions
 * keep only the display text.
 */
#include "audit/module_shape.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "audit/measures.hpp"
#include "config/checker_settings.hpp"
#include "util/json.hpp"

namespace tidewall::audit {
namespace {

constexpr std::string_view kModuleShapeTitle = "Module shape";
constexpr std::string_view kCheckerName = config::checker_name::depcruise;
constexpr std::string_view kNoConfig = "module graph skipped (no depcruise config)";
constexpr std::string_view kNoOutput = "no depcruise output";
constexpr std::string_view kNoModules = "depcruise found no modules";
// A file is flagged only with at least 5 declarations of which at least 90% are exported: 9 of 10
// is flagged, and 4 of 4 is not.
constexpr size_t kMinDeclarations = 5;
constexpr double kShallowShare = 0.9;
// Fan-out must exceed 7 distinct internal dependencies, so 8 or more is flagged.
constexpr size_t kGodFanOut = 7;

// A module is internal when "node_modules" appears nowhere in its source path.
bool is_internal(std::string_view source) { return source.find("node_modules") == std::string_view::npos; }

// The graph lines, or the reason the graph could not be read.
std::variant<std::vector<ShapeFinding>, std::string> graph_findings(const config::ResolvedConfig& config,
                                                                    const model::Environment& env, bool has_sources) {
  auto settings = config.checkers.find(std::string(kCheckerName));
  // Without a depcruise entry in the checkers, depcruise is not run and the fixed notice is
  // returned.
  if (settings == config.checkers.end()) return std::string(kNoConfig);
  auto output = checkers::depcruise::run_depcruise(config, settings->second, env);
  if (!output) return fmt::format("module graph skipped ({})", output.error().detail);
  const nlohmann::json& value = *output;
  const nlohmann::json* modules = util::find_member(value, "modules");
  if (modules == nullptr || !modules->is_array()) {
    return fmt::format("module graph skipped ({})", kNoOutput);
  }
  std::vector<ModuleStats> stats = module_stats(checkers::depcruise::read_depcruise_modules(value));
  // A cruise that finds nothing in roots full of sources did not understand them (a compiler it
  // cannot use, a rules file that excludes everything); an empty graph would read as a healthy one.
  if (stats.empty() && has_sources) return fmt::format("module graph skipped ({})", kNoModules);
  // Returns the findings; the variant's string alternative is kept for reasons the graph was
  // skipped.
  return module_graph_findings(stats);
}

}  // namespace

std::vector<std::string> file_shape_lines(std::string_view path, std::string_view text) {
  std::vector<std::string> lines;
  for (ShapeFinding& finding : file_shape_findings(path, text)) lines.push_back(std::move(finding.line));
  return lines;
}

std::vector<ShapeFinding> file_shape_findings(std::string_view path, std::string_view text) {
  std::vector<ShapeFinding> findings;
  DeclarationCount count = count_declarations(text);
  // The share is taken in floating point, so 9/10 compares as 0.9 rather than 0.
  if (count.decls >= kMinDeclarations &&
      static_cast<double>(count.exported) / static_cast<double>(count.decls) >= kShallowShare) {
    findings.push_back({fmt::format("shallow export surface: {} ({}/{} exported)", path, count.exported, count.decls),
                        {{"kind", "shallow-export-surface"},
                         {"path", path},
                         {"exported", count.exported},
                         {"declarations", count.decls}}});
  }
  // One file can carry both findings; the barrel finding comes after the surface finding.
  if (is_barrel(text)) {
    findings.push_back({fmt::format("barrel: {}", path), {{"kind", "barrel"}, {"path", path}}});
  }
  return findings;
}

// out counts a module's distinct internal dependencies other than itself, and in counts how many
// internal modules depend on it. Example: A imports B twice plus a package under node_modules, and
// C imports B; then A has out=1 and B has in=2.
std::vector<ModuleStats> module_stats(const std::vector<checkers::depcruise::DepcruiseModule>& modules) {
  std::unordered_set<std::string_view> internal;
  for (const auto& module : modules) {
    if (is_internal(module.source)) internal.insert(module.source);
  }
  std::vector<ModuleStats> stats;
  std::vector<std::unordered_set<std::string_view>> imports;
  std::unordered_map<std::string_view, size_t> in_count;
  for (const auto& module : modules) {
    if (!is_internal(module.source)) continue;
    std::unordered_set<std::string_view> counted;
    for (const std::string& dependency : module.dependencies) {
      // The set drops repeated imports, so a module listing the same target twice counts it once,
      // both in its own out and in the target's in.
      if (dependency != module.source && internal.contains(dependency)) counted.insert(dependency);
    }
    for (std::string_view dependency : counted) ++in_count[dependency];
    stats.push_back({.source = module.source, .out = counted.size(), .in = 0});
  }
  // in is filled in a second pass, because a module's importers can come after it in the list.
  for (ModuleStats& s : stats) {
    auto it = in_count.find(s.source);
    s.in = it == in_count.end() ? 0 : it->second;
  }
  return stats;
}

std::vector<std::string> module_graph_lines(const std::vector<ModuleStats>& stats) {
  std::vector<std::string> lines;
  for (ShapeFinding& finding : module_graph_findings(stats)) lines.push_back(std::move(finding.line));
  return lines;
}

// Each module is checked on its own, and it can yield both findings.
std::vector<ShapeFinding> module_graph_findings(const std::vector<ModuleStats>& stats) {
  std::vector<ShapeFinding> findings;
  for (const ModuleStats& s : stats) {
    if (s.out > kGodFanOut) {
      findings.push_back({fmt::format("fan-out god: {} (out={})", s.source, s.out),
                          {{"kind", "fan-out-god"}, {"path", s.source}, {"out", s.out}}});
    }
    // Flags modules with exactly one importer that also import something; leaves with out = 0 are
    // not flagged.
    if (s.out != 0 && s.in == 1) {
      findings.push_back({fmt::format("single-consumer: {} (in=1 out={})", s.source, s.out),
                          {{"kind", "single-consumer"}, {"path", s.source}, {"in", s.in}, {"out", s.out}}});
    }
  }
  return findings;
}

util::Result<MeasureResult> measure_module_shape(const AuditContext& context) {
  MeasureResult result;
  std::vector<ShapeFinding> findings;
  for (const auto& [path, text] : context.texts) {
    for (ShapeFinding& finding : file_shape_findings(path, text)) findings.push_back(std::move(finding));
  }
  // has_sources is true when the context lists any files, which lets an empty graph count as a
  // failure.
  auto graph = graph_findings(context.config, context.env, !context.files.empty());
  if (auto* notice = std::get_if<std::string>(&graph)) {
    result.notice = std::move(*notice);
  } else {
    for (ShapeFinding& finding : std::get<std::vector<ShapeFinding>>(graph)) findings.push_back(std::move(finding));
  }
  // File findings come first, so when the list is over the cap, graph findings are the first to be
  // dropped.
  if (findings.size() > kMaxShapeLines) findings.resize(kMaxShapeLines);
  std::vector<std::string> lines;
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (ShapeFinding& finding : findings) {
    lines.push_back(std::move(finding.line));
    items.push_back(std::move(finding.data));
  }
  nlohmann::ordered_json data;
  data["findings"] = std::move(items);
  result.section = AuditSection{std::string(kModuleShapeTitle), std::move(lines), std::move(data)};
  return result;
}

}  // namespace tidewall::audit

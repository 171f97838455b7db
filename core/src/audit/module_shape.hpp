#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "audit/context.hpp"
#include "checkers/depcruise.hpp"

namespace tidewall::audit {

// One module of the project's own import graph.
struct ModuleStats {
  std::string source;
  size_t out = 0;  // distinct internal modules it imports (itself excluded)
  size_t in = 0;   // internal modules that import it
};

inline constexpr size_t kMaxShapeLines = 20;

// One line of the section with its figures in named fields.
struct ShapeFinding {
  std::string line;
  nlohmann::ordered_json data;
};

// "shallow export surface" and "barrel" lines of one file, when it is either.
std::vector<std::string> file_shape_lines(std::string_view path, std::string_view text);
std::vector<ShapeFinding> file_shape_findings(std::string_view path, std::string_view text);

// Internal modules (sources outside node_modules) in list order with their fan-out and fan-in.
std::vector<ModuleStats> module_stats(const std::vector<checkers::depcruise::DepcruiseModule>& modules);

// "fan-out god" and "single-consumer" lines of the graph, in module order.
std::vector<std::string> module_graph_lines(const std::vector<ModuleStats>& stats);
std::vector<ShapeFinding> module_graph_findings(const std::vector<ModuleStats>& stats);

util::Result<MeasureResult> measure_module_shape(const AuditContext& context);

}  // namespace tidewall::audit

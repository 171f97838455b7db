/*
 * Runs dependency-cruiser through the project's local binary and a rules file it locates, then
 * reads the tool's JSON. Violations under "summary" become gate violations, and the "modules" list
 * is read into module records with their resolved dependencies. detect checks for the binary and
 * the rules file up front, and run_depcruise looks both up again when it runs. Parsing tolerates
 * missing members: an element without the needed text members is skipped, and a member that is not
 * an array yields nothing.
 */
#include "checkers/depcruise.hpp"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "checkers/source_line.hpp"
#include "config/checker_settings.hpp"
#include "tools/lookup.hpp"
#include "tools/run.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"

namespace tidewall::checkers::depcruise {

namespace {

constexpr std::string_view kName = config::checker_name::depcruise;
constexpr std::string_view kNoBinary = "no local depcruise binary";
constexpr std::string_view kNoRules = "no depcruise rules file";
constexpr std::string_view kResolution = "Respect the dependency rule — restructure the import, do not relax the rule.";

using util::text_member;

std::optional<DepcruiseViolation> read_violation(const nlohmann::json& element) {
  auto from = text_member(element, "from");
  auto to = text_member(element, "to");
  if (!from || !to) return std::nullopt;
  // An element with no "rule" object reads from an empty one, so it gets the rule "unknown" and
  // the severity "error", and the gate later treats it as critical.
  static const nlohmann::json kNoRule = nlohmann::json::object();
  const nlohmann::json* rule = util::find_member(element, "rule");
  const nlohmann::json& rule_object = rule != nullptr ? *rule : kNoRule;
  return DepcruiseViolation{
      .rule = text_member(rule_object, "name").value_or("unknown"),
      .severity = text_member(rule_object, "severity").value_or("error"),
      .from = std::move(*from),
      .to = std::move(*to),
  };
}

// Only "error" and "warn" are kept; any other severity gives nothing, and violations_from_output
// drops that violation.
std::optional<std::string> gate_severity(std::string_view severity) {
  if (severity == "error") return "critical";
  if (severity == "warn") return "high";
  return std::nullopt;
}

model::Violation to_violation(const DepcruiseViolation& found, std::string severity) {
  return model::Violation{
      .ruleId = fmt::format("depcruise-{}", found.rule),
      .severity = std::move(severity),
      .category = "architecture",
      .file = found.from,
      .snippet = "",
      .message = truncate_message(fmt::format("{} → {} violates {}", found.from, found.to, found.rule)),
      .resolution = std::string(kResolution),
      .engine = "checker:depcruise",
      .line = 1,
  };
}

}  // namespace

// The configured path is resolved against the config folder and takes precedence. If it does not
// exist, the search falls through to the four fallbacks in order rather than failing; the first
// that exists is used.
std::optional<std::filesystem::path> find_depcruise_rules(const config::ResolvedConfig& config,
                                                          const config::DepcruiseSettings& settings) {
  const std::filesystem::path config_dir(config.configDir);
  const std::filesystem::path root(config.repoRoot);
  if (settings.rules) {
    std::filesystem::path configured = config_dir / *settings.rules;
    if (util::path_exists(configured)) return configured;
  }
  const std::array<std::filesystem::path, 4> fallbacks = {
      config_dir / "depcruise.cjs",
      root / ".dependency-cruiser.js",
      root / ".dependency-cruiser.cjs",
      root / ".dependency-cruiser.json",
  };
  for (const std::filesystem::path& candidate : fallbacks) {
    if (util::path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

DetectResult detect(const CheckerInput& input) {
  if (!tools::find_local_tool(input.config.repoRoot, kName))
    return {.available = false, .reason = std::string(kNoBinary)};
  if (!find_depcruise_rules(input.config, input.settings.depcruise)) {
    return {.available = false, .reason = std::string(kNoRules)};
  }
  return {.available = true, .reason = std::nullopt};
}

util::Result<nlohmann::json> run_depcruise(const config::ResolvedConfig& config,
                                           const config::CheckerSettings& settings, const model::Environment& env) {
  auto program = tools::find_local_tool(config.repoRoot, kName);
  if (!program) return std::unexpected(util::CoreError::plain(std::string(kNoBinary)));
  auto rules = find_depcruise_rules(config, settings.depcruise);
  if (!rules) return std::unexpected(util::CoreError::plain(std::string(kNoRules)));

  // The configured roots are appended after the options, so the tool scans only them.
  std::vector<std::string> argv = {program->string(), "--config", rules->string(), "--output-type", "json"};
  argv.insert(argv.end(), config.roots.begin(), config.roots.end());
  return tools::run_tool_json(kName, {.argv = std::move(argv),
                                      .cwd = config.repoRoot,
                                      .timeout = settings.timeout,
                                      .search_path = env.searchPath,
                                      .input = std::nullopt,
                                      .environment = model::child_environment(env)});
}

std::vector<DepcruiseViolation> read_depcruise_violations(const nlohmann::json& output) {
  std::vector<DepcruiseViolation> found;
  const nlohmann::json* summary = util::find_member(output, "summary");
  const nlohmann::json* violations = summary != nullptr ? util::find_member(*summary, "violations") : nullptr;
  if (violations == nullptr || !violations->is_array()) return found;
  for (const nlohmann::json& element : *violations) {
    if (auto violation = read_violation(element)) found.push_back(std::move(*violation));
  }
  return found;
}

model::Violations violations_from_output(const nlohmann::json& output) {
  model::Violations violations;
  for (const DepcruiseViolation& found : read_depcruise_violations(output)) {
    auto severity = gate_severity(found.severity);
    // A violation with an empty "from" is dropped, since the gate violation's file would be empty.
    if (!severity || found.from.empty()) continue;
    violations.push_back(to_violation(found, std::move(*severity)));
  }
  return violations;
}

std::vector<DepcruiseModule> read_depcruise_modules(const nlohmann::json& output) {
  std::vector<DepcruiseModule> modules;
  const nlohmann::json* list = util::find_member(output, "modules");
  if (list == nullptr || !list->is_array()) return modules;
  for (const nlohmann::json& element : *list) {
    auto source = text_member(element, "source");
    if (!source) continue;
    DepcruiseModule module{.source = std::move(*source), .dependencies = {}};
    const nlohmann::json* dependencies = util::find_member(element, "dependencies");
    if (dependencies != nullptr && dependencies->is_array()) {
      for (const nlohmann::json& dependency : *dependencies) {
        // Only dependencies with a "resolved" text are kept, in the tool's order; the module
        // itself is kept even when it has none.
        if (auto resolved = text_member(dependency, "resolved")) module.dependencies.push_back(std::move(*resolved));
      }
    }
    modules.push_back(std::move(module));
  }
  return modules;
}

// The scope is ignored: every run cruises the whole set of roots.
RunResult run(const CheckerInput& input, const CheckScope& /*scope*/) {
  RunResult result;
  auto output = run_depcruise(input.config, input.settings, input.env);
  if (!output) {
    // A binary or rules file that vanished since detection is only said; a run that broke fails.
    const util::CoreError& error = output.error();
    // A tool-kind error means the run itself broke and counts against health; any other error,
    // such as a missing binary or rules file, is only a note.
    result.problems.push_back(error.kind == util::CoreError::Kind::tool ? Problem::failure(error.detail)
                                                                        : Problem::note(error.detail));
    return result;
  }
  result.violations = violations_from_output(*output);
  return result;
}

// Reduces a dependency-cruiser output to an array of {rule, severity, from, to} records in the
// order they are read, before any severity mapping; input that does not parse is returned as its
// error.
util::Result<std::string> fixture_json(std::string_view input_text) {
  auto input = util::parse_json(input_text);
  if (!input) return std::unexpected(input.error());
  nlohmann::json records = nlohmann::json::array();
  for (const DepcruiseViolation& found : read_depcruise_violations(*input)) {
    records.push_back({{"rule", found.rule}, {"severity", found.severity}, {"from", found.from}, {"to", found.to}});
  }
  return util::to_compact(records);
}

}  // namespace tidewall::checkers::depcruise

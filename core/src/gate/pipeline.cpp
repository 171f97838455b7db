#include "gate/pipeline.hpp"

#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "checkers/registry.hpp"
#include "checkers/schedule.hpp"
#include "enumerate/file_list.hpp"
#include "enumerate/glob.hpp"
#include "gate/ast_stage.hpp"
#include "gate/report.hpp"
#include "gate/source_text.hpp"
#include "gate/suppressions.hpp"
#include "ratchet/baseline.hpp"
#include "regex/pattern.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::gate {
namespace {

constexpr size_t kMessageUnits = 90;

struct Hit {
  std::string line;
  uint32_t number;
};

// A rule taking part in this run, compiled once.
struct ActiveRule {
  const rules::Pattern* rule;
  regex::CompiledPattern compiled;
  // Hits per file, kept in ascending byte order of the path.
  std::map<std::string, std::vector<Hit>> hits;
};

std::vector<ActiveRule> select_rules(const config::ResolvedConfig& config, model::ScanScope scope) {
  std::vector<ActiveRule> active;
  active.reserve(config.rules.size());
  for (const rules::Pattern& rule : config.rules) {
    // A rule that needs several files can never fire on one.
    if (scope == model::ScanScope::file && rule.minFiles && *rule.minFiles >= 2) continue;
    auto compiled = regex::compile_pattern(rule.pattern, rule.flags);
    if (!compiled) continue;
    active.push_back(ActiveRule{&rule, std::move(*compiled), {}});
  }
  return active;
}

bool rule_applies(const rules::Pattern& rule, std::string_view path, enumerate::GlobCache& globs) {
  if (!rule.includeGlobs.empty() && !globs.matches_any(path, rule.includeGlobs)) return false;
  return !globs.matches_any(path, rule.excludeGlobs);
}

void scan_text(const std::string& path, std::string_view text, std::vector<ActiveRule>& rules,
               enumerate::GlobCache& globs) {
  std::vector<std::string_view> lines = util::split_lines_keep_cr(text);
  for (ActiveRule& active : rules) {
    if (!rule_applies(*active.rule, path, globs)) continue;
    std::vector<Hit> hits;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (regex::is_match(active.compiled, lines[i]) == regex::Match::hit) {
        hits.push_back(Hit{std::string(lines[i]), static_cast<uint32_t>(i + 1)});
      }
    }
    if (!hits.empty()) active.hits[path] = std::move(hits);
  }
}

model::Violation regex_violation(const rules::Pattern& rule, const std::string& path, const Hit& hit) {
  model::Violation v;
  v.ruleId = rule.id;
  v.severity = rule.severity;
  v.category = rule.category;
  v.file = path;
  v.snippet = hit.line;
  v.message = util::truncate_utf16(util::trim(hit.line), kMessageUnits);
  v.resolution = rule.resolution;
  v.engine = "regex";
  v.line = hit.number;
  return v;
}

void regex_stage(const config::ResolvedConfig& config, model::ScanScope scope, const std::vector<SourceText>& texts,
                 model::Violations& out) {
  std::vector<ActiveRule> rules = select_rules(config, scope);
  if (rules.empty()) return;
  enumerate::GlobCache globs;
  std::set<std::string_view> scanned;
  for (const SourceText& source : texts) {
    if (!scanned.insert(source.file->path).second) continue;  // each file is scanned once
    scan_text(source.file->path, source.text, rules, globs);
  }
  for (const ActiveRule& active : rules) {
    uint64_t threshold = active.rule->minFiles ? *active.rule->minFiles : 1;
    if (active.hits.size() < threshold) continue;
    for (const auto& [path, hits] : active.hits) {
      for (const Hit& hit : hits) out.push_back(regex_violation(*active.rule, path, hit));
    }
  }
}

// ast-grep reads the files itself where the scanned text is the file on disk; staged content and
// decoded files are handed to it, so it judges the same text as the regex rules.
void ast_stage(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
               const std::vector<SourceText>& texts, PipelineResult& result) {
  AstTargets targets;
  if (scope != model::ScanScope::full) targets.onDisk.emplace();
  for (const SourceText& source : texts) {
    if (!source.sameAsDisk) {
      targets.inMemory.emplace_back(source.file->path, source.text);
    } else if (targets.onDisk) {
      targets.onDisk->push_back(source.file->path);
    }
  }
  AstStageResult ast = run_ast_rules(config, env, targets, AstOptions{});
  result.violations.insert(result.violations.end(), ast.violations.begin(), ast.violations.end());
  if (ast.ran) {
    for (const std::string& warning : ast.warnings) result.warnings.push_back("ast-grep: " + warning);
  } else if (!ast.warnings.empty()) {
    result.warnings.push_back(util::join(ast.warnings, "; "));
  }
}

void checker_stage(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                   const std::vector<std::string>& files, util::Sink* terminal, PipelineResult& result) {
  checkers::CheckScope check_scope{scope, std::nullopt};
  if (scope != model::ScanScope::full) check_scope.files = files;
  checkers::CheckerStageResult stage =
      checkers::run_checkers(config, env, check_scope, checkers::default_registry(), terminal);
  result.violations.insert(result.violations.end(), stage.violations.begin(), stage.violations.end());
  result.warnings.insert(result.warnings.end(), stage.warnings.begin(), stage.warnings.end());
}

}  // namespace

PipelineResult run_pipeline(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                            model::Tier tier, const std::optional<std::string>& file, util::Sink* terminal) {
  PipelineResult result;
  enumerate::SourceList listed = enumerate::list_sources(config, scope, file);
  result.warnings = std::move(listed.problems);
  if (listed.files.empty() && scope != model::ScanScope::full) return result;

  SourceTexts sources = read_sources(config, listed.files);
  result.warnings.insert(result.warnings.end(), sources.warnings.begin(), sources.warnings.end());
  std::vector<std::string> files;
  files.reserve(listed.files.size());
  for (const enumerate::SourceFile& source : listed.files) files.push_back(source.path);

  regex_stage(config, scope, sources.texts, result.violations);
  ast_stage(config, env, scope, sources.texts, result);
  if (tier == model::Tier::commit || scope == model::ScanScope::full)
    checker_stage(config, env, scope, files, terminal, result);
  return result;
}

GateResult run_gate(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                    std::optional<model::Tier> tier, const std::optional<std::string>& file, util::Sink& err) {
  model::Tier effective = tier ? *tier : (scope == model::ScanScope::file ? model::Tier::fast : model::Tier::commit);
  PipelineResult pipeline = run_pipeline(config, env, scope, effective, file, env.liveStatus ? &err : nullptr);
  for (const std::string& warning : pipeline.warnings) print_warning(err, warning);

  GateFilterResult filtered = apply_gate_filter(pipeline.violations, config, scope);
  if (filtered.warning) print_warning(err, *filtered.warning);

  model::Violations remaining = std::move(filtered.kept);
  size_t absorbed = 0;
  if (effective == model::Tier::commit) {
    ratchet::BaselineOutcome baseline = ratchet::apply_baseline(remaining, config, scope);
    for (const std::string& warning : baseline.warnings) print_warning(err, warning);
    remaining = std::move(baseline.remaining);
    absorbed = baseline.absorbed;
  }

  GateResult result;
  if (remaining.empty()) {
    if (absorbed > 0) print_clean(err, absorbed);
    return result;
  }
  print_report(err, remaining, scope, absorbed, env.noColor ? Colour::off : Colour::on);
  result.violations = std::move(remaining);
  result.blocked = 1;
  return result;
}

model::Violations collect_violations(const config::ResolvedConfig& config, const model::Environment& env,
                                     util::Sink& err) {
  PipelineResult pipeline = run_pipeline(config, env, model::ScanScope::full, model::Tier::commit, std::nullopt);
  for (const std::string& warning : pipeline.warnings) print_warning(err, warning);
  GateFilterResult filtered = apply_gate_filter(pipeline.violations, config, model::ScanScope::full);
  if (filtered.warning) print_warning(err, *filtered.warning);
  return std::move(filtered.kept);
}

}  // namespace tidewall::gate

#include "gate/pipeline.hpp"

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <thread>

#include "checkers/registry.hpp"
#include "checkers/schedule.hpp"
#include "enumerate/file_list.hpp"
#include "enumerate/glob.hpp"
#include "gate/ast_stage.hpp"
#include "gate/report.hpp"
#include "gate/source_text.hpp"
#include "gate/suppressions.hpp"
#include "ratchet/baseline.hpp"
#include "regex/filter.hpp"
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

// Lines of one file on which a rule's matcher gave up (see regex::is_match).
struct GaveUp {
  uint32_t first;
  uint32_t count;
};

// What one rule found, hits and gave-ups per file, each kept in ascending byte order of the path.
struct RuleFindings {
  std::map<std::string, std::vector<Hit>> hits;
  std::map<std::string, GaveUp> gaveUp;
};

// A rule taking part in this run, compiled once.
struct ActiveRule {
  const rules::Pattern* rule;
  regex::CompiledPattern compiled;
};

// The texts of a large run are split over this many threads.
constexpr unsigned kScanThreads = 2;
// Below this many files a second thread is not worth starting.
constexpr size_t kFilesPerThread = 64;

bool rule_applies(const rules::Pattern& rule, std::string_view path, enumerate::GlobCache& globs) {
  if (!rule.includeGlobs.empty() && !globs.matches_any(path, rule.includeGlobs)) return false;
  return !globs.matches_any(path, rule.excludeGlobs);
}

// The rules taking part, each compiled once. With one file to scan, a rule whose globs leave it
// out is not compiled at all.
std::vector<ActiveRule> select_rules(const config::ResolvedConfig& config, model::ScanScope scope,
                                     const std::vector<const SourceText*>& files) {
  std::vector<ActiveRule> active;
  active.reserve(config.rules.size());
  enumerate::GlobCache globs;
  for (const rules::Pattern& rule : config.rules) {
    // A rule that needs several files can never fire on one.
    if (scope == model::ScanScope::file && rule.minFiles && *rule.minFiles >= 2) continue;
    if (files.size() == 1 && !rule_applies(rule, files[0]->file->path, globs)) continue;
    auto compiled = regex::compile_pattern(rule.pattern, rule.flags);
    if (!compiled) continue;
    active.push_back(ActiveRule{&rule, std::move(*compiled)});
  }
  return active;
}

// The rules and their filter, shared read-only by the scanning threads.
struct RuleSet {
  std::vector<ActiveRule> rules;
  regex::PatternFilter filter;
};

regex::PatternFilter make_filter(const std::vector<ActiveRule>& rules) {
  std::vector<const regex::CompiledPattern*> patterns;
  patterns.reserve(rules.size());
  for (const ActiveRule& active : rules) patterns.push_back(&active.compiled);
  return regex::PatternFilter(patterns);
}

// Scans one file with every rule that applies to its path and that the filter leaves in; the text
// is valid UTF-8 (read_sources decodes it).
void scan_text(const std::string& path, std::string_view text, const RuleSet& set, enumerate::GlobCache& globs,
               std::vector<RuleFindings>& found) {
  std::vector<bool> candidates = set.filter.candidates(text);
  std::vector<std::string_view> lines;
  for (size_t r = 0; r < set.rules.size(); ++r) {
    const ActiveRule& active = set.rules[r];
    if (!candidates[r] || !rule_applies(*active.rule, path, globs)) continue;
    if (lines.empty()) lines = util::split_lines_keep_cr(text);
    std::vector<Hit> hits;
    std::optional<GaveUp> gave_up;
    for (size_t i = 0; i < lines.size(); ++i) {
      auto number = static_cast<uint32_t>(i + 1);
      regex::Match match = regex::is_match_utf8(active.compiled, lines[i]);
      if (match == regex::Match::hit) hits.push_back(Hit{std::string(lines[i]), number});
      if (match == regex::Match::failed) {
        if (!gave_up) gave_up = GaveUp{number, 0};
        ++gave_up->count;
      }
    }
    if (!hits.empty()) found[r].hits[path] = std::move(hits);
    if (gave_up) found[r].gaveUp[path] = *gave_up;
  }
}

std::vector<const SourceText*> distinct_files(const std::vector<SourceText>& texts) {
  std::vector<const SourceText*> files;
  std::set<std::string_view> seen;
  for (const SourceText& source : texts) {
    if (seen.insert(source.file->path).second) files.push_back(&source);  // each file is scanned once
  }
  return files;
}

// Scans the files on up to kScanThreads threads, each taking the next file from a shared counter
// and keeping its own findings; every file is scanned by exactly one thread, so the merged maps
// hold what one thread would have found, in the same order.
std::vector<RuleFindings> scan_files(const std::vector<const SourceText*>& files, const RuleSet& set) {
  unsigned threads = files.size() >= 2 * kFilesPerThread ? kScanThreads : 1;
  std::vector<std::vector<RuleFindings>> found(threads, std::vector<RuleFindings>(set.rules.size()));
  std::atomic<size_t> next{0};
  auto work = [&](std::vector<RuleFindings>& out) {
    enumerate::GlobCache globs;
    for (size_t i = next++; i < files.size(); i = next++)
      scan_text(files[i]->file->path, files[i]->text, set, globs, out);
  };
  {
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, std::ref(found[t]));
    work(found[0]);
  }
  for (unsigned t = 1; t < threads; ++t) {
    for (size_t r = 0; r < set.rules.size(); ++r) {
      found[0][r].hits.merge(found[t][r].hits);
      found[0][r].gaveUp.merge(found[t][r].gaveUp);
    }
  }
  return std::move(found[0]);
}

std::string gave_up_warning(const rules::Pattern& rule, const std::string& path, const GaveUp& gave_up) {
  if (gave_up.count == 1) {
    return fmt::format("regex rule {} gave up on line {} of {} (step limit reached); the line is unchecked for it",
                       rule.id, gave_up.first, path);
  }
  return fmt::format(
      "regex rule {} gave up on {} lines of {}, first line {} (step limit reached); those lines are unchecked for it",
      rule.id, gave_up.count, path, gave_up.first);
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
                 PipelineResult& result) {
  std::vector<const SourceText*> files = distinct_files(texts);
  if (files.empty()) return;
  std::vector<ActiveRule> rules = select_rules(config, scope, files);
  if (rules.empty()) return;
  regex::PatternFilter filter = make_filter(rules);
  RuleSet set{std::move(rules), std::move(filter)};
  std::vector<RuleFindings> found = scan_files(files, set);
  for (size_t r = 0; r < set.rules.size(); ++r) {
    const rules::Pattern& rule = *set.rules[r].rule;
    for (const auto& [path, gave_up] : found[r].gaveUp) result.warnings.push_back(gave_up_warning(rule, path, gave_up));
    uint64_t threshold = rule.minFiles ? *rule.minFiles : 1;
    if (found[r].hits.size() < threshold) continue;
    for (const auto& [path, hits] : found[r].hits) {
      for (const Hit& hit : hits) result.violations.push_back(regex_violation(rule, path, hit));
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
                   const std::vector<std::string>& files, PipelineResult& result) {
  checkers::CheckScope check_scope{scope, std::nullopt};
  if (scope != model::ScanScope::full) check_scope.files = files;
  checkers::CheckerStageResult stage = checkers::run_checkers(config, env, check_scope, checkers::default_registry());
  result.violations.insert(result.violations.end(), stage.violations.begin(), stage.violations.end());
  result.warnings.insert(result.warnings.end(), stage.warnings.begin(), stage.warnings.end());
}

}  // namespace

PipelineResult run_pipeline(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                            model::Tier tier, const std::optional<std::string>& file) {
  PipelineResult result;
  enumerate::SourceList listed = enumerate::list_sources(config, scope, file);
  result.warnings = std::move(listed.problems);
  if (listed.files.empty() && scope != model::ScanScope::full) return result;

  SourceTexts sources = read_sources(config, listed.files);
  result.warnings.insert(result.warnings.end(), sources.warnings.begin(), sources.warnings.end());
  std::vector<std::string> files;
  files.reserve(listed.files.size());
  for (const enumerate::SourceFile& source : listed.files) files.push_back(source.path);

  regex_stage(config, scope, sources.texts, result);
  ast_stage(config, env, scope, sources.texts, result);
  if (tier == model::Tier::commit || scope == model::ScanScope::full) checker_stage(config, env, scope, files, result);
  return result;
}

GateResult run_gate(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                    std::optional<model::Tier> tier, const std::optional<std::string>& file, util::Sink& err) {
  model::Tier effective = tier ? *tier : (scope == model::ScanScope::file ? model::Tier::fast : model::Tier::commit);
  PipelineResult pipeline = run_pipeline(config, env, scope, effective, file);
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

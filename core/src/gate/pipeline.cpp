#include "gate/pipeline.hpp"

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "checkers/registry.hpp"
#include "checkers/schedule.hpp"
#include "enumerate/file_list.hpp"
#include "enumerate/glob.hpp"
#include "gate/ast_stage.hpp"
#include "gate/js_spans.hpp"
#include "gate/report.hpp"
#include "gate/rule_match.hpp"
#include "gate/source_text.hpp"
#include "gate/suppressions.hpp"
#include "git/discover.hpp"
#include "git/git.hpp"
#include "ratchet/baseline.hpp"
#include "regex/filter.hpp"
#include "regex/pattern.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::gate {
namespace {

constexpr size_t kMessageUnits = model::kMessageLimit;

struct Hit {
  model::SharedText line;  // one text for every rule that matched the line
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

// A rule taking part in this run, compiled once, with where its matches may begin and its
// validator.
struct ActiveRule {
  const rules::Pattern* rule;
  regex::CompiledPattern compiled;
  rules::Where where;
  std::optional<rules::Validator> validator;
};

// The texts of a large run are split over this many threads.
constexpr unsigned kScanThreads = 2;
// Below this many files a second thread is not worth starting.
constexpr size_t kFilesPerThread = 64;

bool rule_applies(const rules::Pattern& rule, std::string_view path, enumerate::GlobCache& globs) {
  if (!rule.includeGlobs.empty() && !globs.matches_any(path, rule.includeGlobs)) return false;
  return !globs.matches_any(path, rule.excludeGlobs);
}

// The rules taking part, with the patterns compiled when the configuration loaded. With one file
// to scan, a rule whose globs leave it out is left out here, so its machine code is never made.
std::vector<ActiveRule> select_rules(const config::ResolvedConfig& config, model::ScanScope scope,
                                     const std::string* only_path) {
  std::vector<ActiveRule> active;
  active.reserve(config.rules.size());
  enumerate::GlobCache globs;
  for (const rules::CheckedRule& checked : config.rules) {
    const rules::Pattern& rule = checked.rule;
    // A rule that needs several files can never fire on one.
    if (scope == model::ScanScope::file && rule.minFiles && *rule.minFiles >= 2) continue;
    if (only_path != nullptr && !rule_applies(rule, *only_path, globs)) continue;
    std::optional<LineRule> line = line_rule(rule, checked.compiled);
    if (!line) continue;  // refused at load; a hand-made configuration is not trusted further
    active.push_back(ActiveRule{&rule, checked.compiled, line->where, line->validator});
  }
  return active;
}

// The rules and their filter, shared read-only by the scanning threads.
struct RuleSet {
  std::vector<ActiveRule> rules;
  std::optional<regex::PatternFilter> filter;  // absent where building it costs more than it saves
};

// Below this much text, testing every rule on every line is cheaper than building the filter.
constexpr size_t kFilterFrom = size_t{64} << 10;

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
  std::vector<bool> candidates = set.filter ? set.filter->candidates(text) : std::vector<bool>(set.rules.size(), true);
  std::vector<std::string_view> lines;
  std::unordered_map<uint32_t, model::SharedText> hit_lines;  // by line number, made at the first hit
  // Comment and literal spans of the whole text, read once when a rule that cares first matches.
  std::optional<JsSpans> spans;
  const bool js = is_js_source(path);
  auto line_places = [&](std::string_view line) {
    if (!spans) spans = js_spans(text, may_hold_jsx(path));
    return LinePlaces{&*spans, static_cast<size_t>(line.data() - text.data())};
  };
  for (size_t r = 0; r < set.rules.size(); ++r) {
    const ActiveRule& active = set.rules[r];
    if (!candidates[r] || !rule_applies(*active.rule, path, globs)) continue;
    if (lines.empty()) lines = util::split_lines_keep_cr(text);
    const LineRule decision{&active.compiled, active.where, active.validator};
    std::vector<Hit> hits;
    std::optional<GaveUp> gave_up;
    for (size_t i = 0; i < lines.size(); ++i) {
      auto number = static_cast<uint32_t>(i + 1);
      regex::Match match = regex::is_match_utf8(active.compiled, lines[i]);
      if (match == regex::Match::hit && !decision.plain()) {
        // Outside JavaScript and TypeScript (a stylesheet, markdown) a rule applies anywhere.
        bool places = !active.where.anywhere() && js;
        std::optional<LinePlaces> at;
        if (places) at = line_places(lines[i]);
        match = confirm_match(decision, lines[i], at ? &*at : nullptr);
      }
      if (match == regex::Match::hit) {
        auto [line, made] = hit_lines.try_emplace(number);
        if (made) line->second = model::SharedText(std::string(lines[i]));
        hits.push_back(Hit{line->second, number});
      }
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

// One file for a scanning thread: its path and its text, valid UTF-8.
struct ScanItem {
  const std::string* path;
  std::string_view text;
};

// Gives the file of an index, or nothing to skip it; `storage` is the calling thread's own, for a
// text read on the spot. Called from several threads at once.
using FetchFile = std::function<std::optional<ScanItem>(size_t index, std::string& storage)>;

// Scans `count` files on up to kScanThreads threads, each taking the next index from a shared
// counter and keeping its own findings; every file is scanned by exactly one thread, so the merged
// maps hold what one thread would have found, in the same order.
std::vector<RuleFindings> scan_files(size_t count, const FetchFile& fetch, const RuleSet& set) {
  unsigned threads = count >= 2 * kFilesPerThread ? kScanThreads : 1;
  std::vector<std::vector<RuleFindings>> found(threads, std::vector<RuleFindings>(set.rules.size()));
  std::atomic<size_t> next{0};
  auto work = [&](std::vector<RuleFindings>& out) {
    enumerate::GlobCache globs;
    std::string storage;
    for (size_t i = next++; i < count; i = next++) {
      if (std::optional<ScanItem> item = fetch(i, storage)) scan_text(*item->path, item->text, set, globs, out);
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(work, std::ref(found[t]));
      } catch (const std::system_error&) {
        break;  // the calling thread takes every index the missing helper would have taken
      }
    }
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
    return fmt::format("regex rule {} gave up on line {} of {} (step limit reached); the line is NOT checked for it",
                       rule.id, gave_up.first, path);
  }
  return fmt::format(
      "regex rule {} gave up on {} lines of {}, first line {} (step limit reached); those lines are NOT checked for it",
      rule.id, gave_up.count, path, gave_up.first);
}

// Takes the hit's line: a minified bundle's line can be megabytes, and holding it twice, once in
// the hit and once in the finding, doubled the peak memory of a full scan.
model::Violation regex_violation(const rules::Pattern& rule, const std::string& path, Hit&& hit) {
  model::Violation v;
  v.ruleId = rule.id;
  v.severity = rule.severity;
  v.category = rule.category;
  v.file = path;
  v.message = util::truncate_utf16(util::trim(hit.line), kMessageUnits);
  v.snippet = std::move(hit.line);
  v.resolution = rule.resolution;
  v.engine = "regex";
  v.line = hit.number;
  return v;
}

// `ready`: the rules compiled beforehand (while git listed the staged change); null to select them
// here, for the one file when there is one.
void regex_stage(const config::ResolvedConfig& config, model::ScanScope scope, size_t count, const FetchFile& fetch,
                 const std::string* only_path, bool use_filter, std::vector<ActiveRule>* ready,
                 PipelineResult& result) {
  if (count == 0) return;
  std::vector<ActiveRule> rules = ready != nullptr ? std::move(*ready) : select_rules(config, scope, only_path);
  if (rules.empty()) return;
  RuleSet set{std::move(rules), std::nullopt};
  if (use_filter) set.filter = make_filter(set.rules);
  std::vector<RuleFindings> found = scan_files(count, fetch, set);
  for (size_t r = 0; r < set.rules.size(); ++r) {
    const rules::Pattern& rule = *set.rules[r].rule;
    for (const auto& [path, gave_up] : found[r].gaveUp) result.warnings.push_back(gave_up_warning(rule, path, gave_up));
    uint64_t threshold = rule.minFiles ? *rule.minFiles : 1;
    if (found[r].hits.size() < threshold) continue;
    for (auto& [path, hits] : found[r].hits) {
      for (Hit& hit : hits) result.violations.push_back(regex_violation(rule, path, std::move(hit)));
    }
    found[r].hits.clear();
  }
}

// The regex stage over texts already read.
void regex_stage(const config::ResolvedConfig& config, model::ScanScope scope, const std::vector<SourceText>& texts,
                 std::vector<ActiveRule>* ready, PipelineResult& result) {
  std::vector<const SourceText*> files = distinct_files(texts);
  FetchFile fetch = [&files](size_t index, std::string& /*storage*/) -> std::optional<ScanItem> {
    return ScanItem{&files[index]->file->path, files[index]->text};
  };
  const std::string* only_path = files.size() == 1 ? &files[0]->file->path : nullptr;
  size_t bytes = 0;
  for (const SourceText* file : files) bytes += file->text.size();
  regex_stage(config, scope, files.size(), fetch, only_path, bytes >= kFilterFrom, ready, result);
}

// The full scope reads each file in the scanning thread and lets its text go once scanned, so
// memory holds the files being scanned rather than the whole tree. Only texts that differ from
// the file on disk (decoded ones) are kept, for the AST stage; reading problems come first among
// the warnings, as read_sources gives them.
SourceTexts scan_full_scope(const config::ResolvedConfig& config, const std::vector<enumerate::SourceFile>& files,
                            PipelineResult& result) {
  std::vector<std::optional<SourceText>> kept(files.size());
  std::vector<std::optional<std::string>> unreadable(files.size());
  std::vector<bool> first(files.size());
  std::set<std::string_view> seen;
  for (size_t i = 0; i < files.size(); ++i) first[i] = seen.insert(files[i].path).second;  // scanned once
  FetchFile fetch = [&](size_t index, std::string& storage) -> std::optional<ScanItem> {
    const enumerate::SourceFile& file = files[index];
    if (file.deleted) return std::nullopt;
    DiskRead read = read_from_disk(config, file);
    unreadable[index] = std::move(read.unreadable);
    if (!read.text) return std::nullopt;
    if (!read.text->sameAsDisk) kept[index] = *read.text;
    if (!first[index]) return std::nullopt;
    storage = std::move(read.text->text);
    return ScanItem{&file.path, storage};
  };
  PipelineResult scanned;
  regex_stage(config, model::ScanScope::full, files.size(), fetch, nullptr, true, nullptr, scanned);

  SourceTexts sources;
  std::vector<std::string> names;
  for (size_t i = 0; i < files.size(); ++i) {
    if (unreadable[i]) names.push_back(std::move(*unreadable[i]));
    if (kept[i]) sources.texts.push_back(std::move(*kept[i]));
  }
  if (!names.empty()) result.warnings.push_back(unreadable_warning(names));
  result.warnings.insert(result.warnings.end(), scanned.warnings.begin(), scanned.warnings.end());
  result.violations.insert(result.violations.end(), std::make_move_iterator(scanned.violations.begin()),
                           std::make_move_iterator(scanned.violations.end()));
  return sources;
}

// ast-grep reads the files itself where the scanned text is the file on disk; staged content and
// decoded files are handed to it, so it judges the same text as the regex rules.
AstTargets ast_targets(model::ScanScope scope, const std::vector<SourceText>& texts) {
  AstTargets targets;
  if (scope != model::ScanScope::full) targets.onDisk.emplace();
  for (const SourceText& source : texts) {
    if (!source.sameAsDisk) {
      targets.inMemory.emplace_back(source.file->path, source.text);
    } else if (targets.onDisk) {
      targets.onDisk->push_back(source.file->path);
    }
  }
  return targets;
}

void add_ast_result(AstStageResult ast, PipelineResult& result) {
  result.violations.insert(result.violations.end(), std::make_move_iterator(ast.violations.begin()),
                           std::make_move_iterator(ast.violations.end()));
  if (ast.ran) {
    for (const std::string& warning : ast.warnings) result.warnings.push_back("ast-grep: " + warning);
  } else if (!ast.warnings.empty()) {
    result.warnings.push_back(util::join(ast.warnings, "; "));
  }
}

void checker_stage(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                   const std::vector<std::string>& files, util::Sink* terminal, PipelineResult& result,
                   bool record_health = true) {
  checkers::CheckScope check_scope{scope, std::nullopt, record_health};
  if (scope != model::ScanScope::full) check_scope.files = files;
  checkers::CheckerStageResult stage =
      checkers::run_checkers(config, env, check_scope, checkers::default_registry(), terminal);
  result.violations.insert(result.violations.end(), stage.violations.begin(), stage.violations.end());
  result.warnings.insert(result.warnings.end(), stage.warnings.begin(), stage.warnings.end());
}

ScopeStart start_scope(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                       enumerate::SourceList listed) {
  ScopeStart start;
  start.listed = std::move(listed);
  if (start.listed.files.empty()) return start;
  start.sources = read_sources(config, env, start.listed.files);
  // ast-grep judges the texts in its own process while the regex rules run here; its findings and
  // warnings still come after theirs.
  start.ast.emplace(start_ast_rules(config, env, ast_targets(scope, start.sources.texts), AstOptions{}));
  return start;
}

// The staged change's paths for listing; its renames stay in `result` for the baseline.
util::Result<std::vector<git::StagedEntry>> take_entries(util::Result<git::StagedChange> change,
                                                         PipelineResult& result) {
  if (!change) return std::unexpected(change.error());
  result.stagedRenames = std::move(change->renames);
  return std::move(change->entries);
}

}  // namespace

ScopeStart start_file_scope(const config::ResolvedConfig& config, const model::Environment& env,
                            const std::optional<std::string>& file) {
  return start_scope(config, env, model::ScanScope::file,
                     enumerate::list_sources(config, env, model::ScanScope::file, file));
}

PipelineResult run_pipeline(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                            model::Tier tier, const std::optional<std::string>& file, util::Sink* terminal,
                            EarlyStart early) {
  PipelineResult result;
  if (scope == model::ScanScope::full) {
    enumerate::SourceList listed = enumerate::list_sources(config, env, scope, file);
    result.warnings = std::move(listed.problems);
    SourceTexts sources = scan_full_scope(config, listed.files, result);
    add_ast_result(run_ast_rules(config, env, ast_targets(scope, sources.texts), AstOptions{}), result);
    checker_stage(config, env, scope, {}, terminal, result);
    return result;
  }

  std::optional<std::vector<ActiveRule>> ready;
  ScopeStart start = [&]() -> ScopeStart {
    if (early.fileScope && scope == model::ScanScope::file) return std::move(*early.fileScope);
    if (scope != model::ScanScope::staged) {
      return start_scope(config, env, scope, enumerate::list_sources(config, env, scope, file));
    }
    if (early.listedChange) {
      ready = select_rules(config, scope, nullptr);
      return start_scope(config, env, scope,
                         enumerate::staged_sources(config, take_entries(std::move(*early.listedChange), result)));
    }
    // One git process lists the staged paths and finds the renames the baseline looks through.
    std::optional<git::PendingStagedChange> pending;
    if (early.stagedChange && early.stagedChange->root() == std::filesystem::path(config.repoRoot)) {
      pending.emplace(std::move(*early.stagedChange));
    } else {
      pending.emplace(git::start_staged_change(config.repoRoot, env));
    }
    early.stagedChange.reset();
    // While git works: the rules are chosen and, for the ratchet, the baseline is read.
    ready = select_rules(config, scope, nullptr);
    if (tier == model::Tier::commit && util::path_exists(config.baselinePath)) {
      result.baseline = ratchet::load_baseline(config.baselinePath);
    }
    return start_scope(
        config, env, scope,
        enumerate::staged_sources(config, take_entries(git::finish_staged_change(std::move(*pending)), result)));
  }();
  result.warnings = std::move(start.listed.problems);
  if (start.listed.files.empty()) return result;

  result.warnings.insert(result.warnings.end(), start.sources.warnings.begin(), start.sources.warnings.end());
  regex_stage(config, scope, start.sources.texts, ready ? &*ready : nullptr, result);
  if (start.ast) add_ast_result(finish_ast_rules(std::move(*start.ast)), result);
  if (tier == model::Tier::commit) {
    std::vector<std::string> files;
    files.reserve(start.listed.files.size());
    for (const enumerate::SourceFile& source : start.listed.files) files.push_back(source.path);
    checker_stage(config, env, scope, files, terminal, result, !early.listedChange.has_value());
  }
  return result;
}

GateOutcome run_gate(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                     std::optional<model::Tier> tier, const std::optional<std::string>& file, util::Sink* terminal,
                     EarlyStart early) {
  model::Tier effective = tier ? *tier : (scope == model::ScanScope::file ? model::Tier::fast : model::Tier::commit);
  PipelineResult pipeline = run_pipeline(config, env, scope, effective, file, terminal, std::move(early));
  GateOutcome outcome;
  outcome.scope = scope;
  outcome.warnings = std::move(pipeline.warnings);

  GateFilterResult filtered = apply_gate_filter(std::move(pipeline.violations), config, scope);
  if (filtered.warning) outcome.warnings.push_back(std::move(*filtered.warning));

  model::Violations remaining = std::move(filtered.kept);
  if (effective == model::Tier::commit) {
    ratchet::BaselineOutcome baseline = ratchet::apply_baseline(
        std::move(remaining), config, env, scope, pipeline.stagedRenames ? &*pipeline.stagedRenames : nullptr,
        pipeline.baseline ? std::move(*pipeline.baseline) : ratchet::load_baseline(config.baselinePath));
    for (std::string& warning : baseline.warnings) outcome.warnings.push_back(std::move(warning));
    remaining = std::move(baseline.remaining);
    outcome.absorbed = baseline.absorbed;
  }
  outcome.blocking = std::move(remaining);
  return outcome;
}

FullScan collect_violations(const config::ResolvedConfig& config, const model::Environment& env) {
  PipelineResult pipeline = run_pipeline(config, env, model::ScanScope::full, model::Tier::commit, std::nullopt);
  GateFilterResult filtered = apply_gate_filter(std::move(pipeline.violations), config, model::ScanScope::full);
  FullScan scan{std::move(filtered.kept), std::move(pipeline.warnings)};
  if (filtered.warning) scan.warnings.push_back(std::move(*filtered.warning));
  return scan;
}

std::optional<git::PendingStagedChange> start_staged_change_early(std::string_view config_path,
                                                                  const model::Environment& env) {
  std::error_code ec;
  std::filesystem::path config_dir = std::filesystem::absolute(std::filesystem::path(config_path), ec).parent_path();
  if (ec || !util::path_exists(config_path)) return std::nullopt;
  std::optional<std::string> root = git::find_toplevel_in_process(config_dir, env);
  if (!root) return std::nullopt;
  return git::start_staged_change(*root, env);
}

}  // namespace tidewall::gate

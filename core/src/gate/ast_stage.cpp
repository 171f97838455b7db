#include "gate/ast_stage.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "model/environment.hpp"
#include "rules/packs.hpp"
#include "tools/lookup.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace tidewall::gate {

// The paths handed to one ast-grep run, and for each one the text the finding should carry. A path
// that begins with "-" would be read as an option, so it travels as "./-name" and is mapped back
// when the findings come in.
struct AstScanTargets {
  std::vector<std::string> args;
  std::map<std::string, std::string> original;
};

namespace {

using Targets = AstScanTargets;

using nlohmann::json;

constexpr std::string_view kNotFound = "ast-grep binary not found (npm i -g @ast-grep/cli) — bucket-B rules SKIPPED";
constexpr std::string_view kPathBinary =
    "ast-grep: using PATH binary (version not pinned — results may differ from CI)";
constexpr std::string_view kErrorsFound = "error(s) found in code";
constexpr size_t kMessageChars = model::kMessageLimit;
constexpr size_t kStderrChars = 500;

std::vector<std::string> existing_rule_dirs(const config::ResolvedConfig& config) {
  std::vector<std::string> dirs;
  for (const std::string& dir : config.astRuleDirs) {
    if (util::path_exists(dir)) dirs.push_back(dir);
  }
  return dirs;
}

bool is_script_path(std::string_view path) { return util::ends_with(path, ".ts") || util::ends_with(path, ".tsx"); }

void protect_dashes(Targets& targets) {
  for (std::string& arg : targets.args) {
    if (!util::starts_with(arg, "-")) continue;
    std::string safe = "./" + arg;
    targets.original[safe] = arg;
    arg = std::move(safe);
  }
}

Targets disk_targets(const config::ResolvedConfig& config, const std::optional<std::vector<std::string>>& files,
                     AstOptions options) {
  Targets targets;
  if (!files) {
    targets.args = config.roots;
  } else {
    for (const std::string& path : *files) {
      if (!options.allFiles && !is_script_path(path)) continue;
      // A staged deletion is still in the list; ast-grep would complain about the missing
      // file on standard error on every commit that removes one.
      if (!util::path_exists(util::join_path(config.repoRoot, path))) continue;
      targets.args.push_back(path);
    }
  }
  protect_dashes(targets);
  return targets;
}

// The texts ast-grep must be handed rather than read itself, written below `tree` at their
// repository paths, so that its findings name the same paths.
util::Result<Targets> memory_targets(const std::filesystem::path& tree,
                                     const std::vector<std::pair<std::string, std::string>>& texts,
                                     AstOptions options) {
  Targets targets;
  for (const auto& [path, text] : texts) {
    if (!options.allFiles && !is_script_path(path)) continue;
    std::filesystem::path file = tree / path;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
      return std::unexpected(
          util::CoreError::io(fmt::format("create {}: {}", file.parent_path().string(), ec.message())));
    auto written = util::write_scratch_file(file, text);
    if (!written) return std::unexpected(written.error());
    targets.args.push_back(path);
  }
  protect_dashes(targets);
  return targets;
}

// A plain YAML scalar would cut a directory such as "/work/a #1" at the comment sign or
// read "/x: y" as a mapping; such a path is written single-quoted instead.
std::string yaml_scalar(const std::string& text) {
  bool plain = !text.empty() && text.find_first_of("#:'\"{}[],&*!|>%@`") == std::string::npos && text.front() != ' ' &&
               text.back() != ' ' && text.front() != '-' && text.front() != '?';
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

std::string sgconfig_text(const std::vector<std::string>& dirs) {
  std::string text = "ruleDirs:\n";
  for (const std::string& dir : dirs) text += fmt::format("  - {}\n", yaml_scalar(dir));
  return text;
}

using util::text_member;

// range.start.line (0-based) + 1, its lower 32 bits; 1 when the match does not say.
uint32_t start_line(const json& match) {
  const json* range = util::find_member(match, "range");
  const json* start = range != nullptr ? util::find_member(*range, "start") : nullptr;
  auto line = start != nullptr ? util::unsigned_member(*start, "line") : std::nullopt;
  return line ? static_cast<uint32_t>(*line) + 1 : 1;
}

model::Violation to_violation(const json& match, std::vector<std::string>& warnings) {
  model::Violation v;
  v.ruleId = text_member(match, "ruleId").value_or("unknown");

  json note = json::object();
  if (auto text = text_member(match, "note"); text && !text->empty()) {
    auto parsed = util::parse_json(*text);
    if (!parsed) {
      warnings.push_back(fmt::format("rule {}: note is not valid JSON", v.ruleId));
    } else {
      note = std::move(*parsed);
    }
  }

  if (auto severity = text_member(note, "severity")) {
    v.severity = *severity;
  } else {
    v.severity = text_member(match, "severity") == "error" ? "high" : "medium";
  }
  v.category = text_member(note, "category").value_or("convention");
  v.file = text_member(match, "file").value_or("");
  std::string lines = text_member(match, "lines").value_or("");
  v.snippet = lines.substr(0, lines.find('\n'));
  v.message = util::truncate_chars(util::trim(v.snippet), kMessageChars);
  if (auto resolution = text_member(note, "resolution")) {
    v.resolution = *resolution;
  } else {
    v.resolution = text_member(match, "message").value_or("");
  }
  v.engine = "ast";
  v.line = start_line(match);
  return v;
}

model::Violations convert(const json& value, const Targets& targets, std::vector<std::string>& warnings) {
  model::Violations out;
  if (!value.is_array()) {
    warnings.emplace_back("ast-grep output was not an array");
    return out;
  }
  for (const json& element : value) {
    if (!element.is_object()) continue;
    model::Violation v = to_violation(element, warnings);
    if (auto it = targets.original.find(v.file); it != targets.original.end()) v.file = it->second;
    out.push_back(std::move(v));
  }
  return out;
}

// A UX rule only speaks when its sub-module is enabled, and then with that sub-module's
// severity; its rule file sits in the scanned directory either way.
model::Violations filter(model::Violations found, const config::ResolvedConfig& config) {
  const std::set<std::string>& ux_ids = rules::all_ux_ast_ids();
  model::Violations kept;
  for (model::Violation& v : found) {
    if (config.astDisable.contains(v.ruleId)) continue;
    if (ux_ids.contains(v.ruleId)) {
      auto it = config.uxAstSeverity.find(v.ruleId);
      if (it == config.uxAstSeverity.end()) continue;
      v.severity = it->second;
    }
    kept.push_back(std::move(v));
  }
  return kept;
}

bool stderr_reports_error(const std::string& err) {
  std::string lower = err;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower.find("error") != std::string::npos && err.find(kErrorsFound) == std::string::npos;
}

// The bytes of paths one ast-grep run is handed: the system's limit on a new program's arguments
// and environment, less the environment passed on and room for the fixed arguments, halved for
// safety. A commit of tens of thousands of files would otherwise fail with "Argument list too
// long" and leave every file unchecked by the AST rules.
size_t argument_budget(const std::vector<std::string>& environment) {
  long max = ::sysconf(_SC_ARG_MAX);
  size_t limit = max > 0 ? static_cast<size_t>(max) : size_t{128} << 10;
  size_t used = (size_t{64} << 10) + model::environment_bytes(environment);
  size_t left = limit > used ? limit - used : 0;
  return std::clamp(left / 2, size_t{16} << 10, size_t{512} << 10);
}

// The targets cut into consecutive batches, each within `budget` bytes of argument list (a path
// costs its bytes, its terminator and its pointer); at least one path per batch.
std::vector<std::pair<size_t, size_t>> split_batches(const std::vector<std::string>& args, size_t budget) {
  std::vector<std::pair<size_t, size_t>> batches;
  size_t begin = 0;
  size_t bytes = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    size_t cost = args[i].size() + 1 + sizeof(char*);
    if (i > begin && bytes + cost > budget) {
      batches.emplace_back(begin, i);
      begin = i;
      bytes = 0;
    }
    bytes += cost;
  }
  if (begin < args.size()) batches.emplace_back(begin, args.size());
  return batches;
}

}  // namespace

// One scan over many paths, run as consecutive ast-grep processes (one at a time), each handed a
// batch of the paths in list order, so its findings keep that order.
struct AstBatchedScan {
  std::filesystem::path cwd;
  std::vector<std::pair<size_t, size_t>> batches;  // [first, last) of the targets' args
  size_t next = 0;
  std::optional<util::RunningProcess> running;
};

// Where every batch of a stage runs from: the program, its project file, its search path and the
// environment it is given.
struct AstScanTool {
  std::string program;
  std::filesystem::path sgconfig;
  std::optional<std::string> searchPath;
  std::vector<std::string> environment;
};

namespace {

using BatchedScan = AstBatchedScan;
using ScanTool = AstScanTool;

// Starts the scan's next batch; false, with the warning, when it cannot start. A batch that the
// system still finds too long (an environment grown in between) is split in two and tried again.
bool start_next_batch(BatchedScan& scan, const ScanTool& tool, const Targets& targets, AstStageResult& result) {
  while (scan.next < scan.batches.size()) {
    auto [first, last] = scan.batches[scan.next];
    util::ProcessRequest request{.argv = {tool.program, "scan", "--config", tool.sgconfig.string(), "--json"},
                                 .cwd = scan.cwd,
                                 .timeout = std::nullopt,
                                 .search_path = tool.searchPath,
                                 .input = {},
                                 .environment = tool.environment};
    request.argv.insert(request.argv.end(), targets.args.begin() + static_cast<std::ptrdiff_t>(first),
                        targets.args.begin() + static_cast<std::ptrdiff_t>(last));
    auto started = util::start_process(std::move(request));
    if (started) {
      scan.running.emplace(std::move(*started));
      ++scan.next;
      return true;
    }
    if (started.error().detail == std::strerror(E2BIG) && last - first > 1) {
      size_t middle = first + (last - first) / 2;
      scan.batches[scan.next] = {first, middle};
      scan.batches.insert(scan.batches.begin() + static_cast<std::ptrdiff_t>(scan.next) + 1, {middle, last});
      continue;
    }
    result.warnings.push_back(fmt::format("ast-grep failed: {}", started.error().detail));
    return false;
  }
  return false;
}

// Starts the first batch of a scan over `targets` in `cwd`; nothing, with the warning, when it
// cannot start.
std::optional<BatchedScan> start_scan(const ScanTool& tool, const std::filesystem::path& cwd, const Targets& targets,
                                      AstStageResult& result) {
  BatchedScan scan;
  scan.cwd = cwd;
  scan.batches = split_batches(targets.args, argument_budget(tool.environment));
  if (!start_next_batch(scan, tool, targets, result)) return std::nullopt;
  return scan;
}

// Waits for one run; its findings (not yet filtered) and warnings go into `found` and `result`.
void finish_run(util::RunningProcess& running, const Targets& targets, model::Violations& found,
                AstStageResult& result) {
  util::ProcessResult run = running.finish();
  // The exit status says nothing useful: ast-grep exits non-zero whenever an error-level
  // rule matched, which is exactly when there is something to report.
  std::string out = util::to_lossy_utf8(run.out);
  std::string err = util::to_lossy_utf8(run.err);
  auto parsed = util::parse_json(util::trim(out));
  if (!parsed) {
    result.warnings.push_back(fmt::format("ast-grep JSON parse error: {}", parsed.error().detail));
    return;
  }
  model::Violations converted = convert(*parsed, targets, result.warnings);
  found.insert(found.end(), std::make_move_iterator(converted.begin()), std::make_move_iterator(converted.end()));
  if (stderr_reports_error(err)) {
    result.warnings.push_back(fmt::format("ast-grep stderr: {}", util::truncate_chars(err, kStderrChars)));
  }
}

// Waits for every batch of a scan, starting each next one when the one before has ended; false
// when a batch could not start (the findings of those before it are kept).
bool finish_scan(BatchedScan& scan, const ScanTool& tool, const Targets& targets, model::Violations& found,
                 AstStageResult& result) {
  while (scan.running) {
    finish_run(*scan.running, targets, found, result);
    scan.running.reset();
    if (scan.next < scan.batches.size() && !start_next_batch(scan, tool, targets, result)) return false;
  }
  return true;
}

}  // namespace

// What a started stage holds until it is finished: its scratch files (removed with it), up to two
// runs of ast-grep (one over files on disk, one over the texts it was handed) and, for a copy found
// on the search path, the `--version` probe that decides whether that copy counts as found.
struct AstRun::State {
  const config::ResolvedConfig* config = nullptr;
  AstStageResult result;
  std::optional<util::TempFile> sgconfig;
  std::optional<util::TempDir> tree;
  AstScanTargets onDisk;
  AstScanTargets inMemory;
  std::set<std::string> handed;
  AstScanTool tool;
  // Declared last, so that runs dropped unfinished are stopped before their files are removed.
  std::optional<util::RunningProcess> probe;
  std::optional<AstBatchedScan> diskRun;
  std::optional<AstBatchedScan> memoryRun;

  // Ends the stage early: the warning says why; whatever ran is stopped.
  void stop(std::string warning) {
    result.warnings.push_back(std::move(warning));
    result.ran = false;
    diskRun.reset();
    memoryRun.reset();
  }
};

AstRun::AstRun(std::unique_ptr<State> state) : state_(std::move(state)) {}
AstRun::AstRun(AstRun&&) noexcept = default;
AstRun::~AstRun() = default;

AstRun start_ast_rules(const config::ResolvedConfig& config, const model::Environment& env, const AstTargets& input,
                       AstOptions options) {
  auto state = std::make_unique<AstRun::State>();
  state->config = &config;
  std::vector<std::string> dirs = existing_rule_dirs(config);
  if (dirs.empty()) return AstRun(std::move(state));

  // The repository's own pinned copy wins. A copy on the search path still works but may be a
  // different version than CI uses, which the caller is told about; it counts as found only when
  // `ast-grep --version` succeeds, which is asked while the scan already runs.
  std::string program = "ast-grep";
  if (auto local = tools::find_local_tool(config.repoRoot, program)) {
    program = local->string();
  } else {
    auto probe = tools::start_version_probe(program, env);
    if (!probe) {
      state->stop(std::string(kNotFound));
      return AstRun(std::move(state));
    }
    state->probe.emplace(std::move(*probe));
  }

  state->onDisk = disk_targets(config, input.onDisk, options);
  bool any_in_memory = std::any_of(input.inMemory.begin(), input.inMemory.end(),
                                   [&](const auto& text) { return options.allFiles || is_script_path(text.first); });
  if (state->onDisk.args.empty() && !any_in_memory) return AstRun(std::move(state));

  auto sgconfig = util::TempFile::create(env.tempDir, "tidewall-sg-", ".yml", sgconfig_text(dirs));
  if (!sgconfig) {
    state->stop(fmt::format("ast-grep failed: {}", sgconfig.error().detail));
    return AstRun(std::move(state));
  }
  state->sgconfig.emplace(std::move(*sgconfig));
  state->tool = AstScanTool{program, state->sgconfig->path(), env.searchPath, model::child_environment(env)};
  if (!state->onDisk.args.empty()) {
    auto started = start_scan(state->tool, config.repoRoot, state->onDisk, state->result);
    if (!started) {
      state->result.ran = false;
      return AstRun(std::move(state));
    }
    state->diskRun.emplace(std::move(*started));
  }
  if (any_in_memory) {
    auto temp = util::TempDir::create(env.tempDir, "tidewall-sg-");
    if (!temp) {
      state->stop(fmt::format("ast-grep failed: {}", temp.error().detail));
      return AstRun(std::move(state));
    }
    state->tree.emplace(std::move(*temp));
    const std::filesystem::path tree = state->tree->path() / "tree";
    auto in_memory = memory_targets(tree, input.inMemory, options);
    if (!in_memory) {
      state->stop(fmt::format("ast-grep failed: {}", in_memory.error().detail));
      return AstRun(std::move(state));
    }
    state->inMemory = std::move(*in_memory);
    for (const auto& [path, text] : input.inMemory) state->handed.insert(path);
    if (!state->inMemory.args.empty()) {
      auto started = start_scan(state->tool, tree, state->inMemory, state->result);
      if (!started) {
        state->result.ran = false;
        state->diskRun.reset();
        return AstRun(std::move(state));
      }
      state->memoryRun.emplace(std::move(*started));
    }
  }
  return AstRun(std::move(state));
}

AstStageResult finish_ast_rules(AstRun run) {
  AstRun::State& state = *run.state_;
  AstStageResult& result = state.result;
  if (state.probe) {
    util::ProcessResult probe = state.probe->finish();
    if (!probe.succeeded()) {
      state.diskRun.reset();
      state.memoryRun.reset();
      result.warnings.assign(1, std::string(kNotFound));
      result.ran = false;
      return std::move(result);
    }
    result.warnings.insert(result.warnings.begin(), std::string(kPathBinary));
  }
  if (!state.diskRun && !state.memoryRun) return std::move(result);
  model::Violations found;
  bool started_all = true;
  if (state.diskRun) started_all = finish_scan(*state.diskRun, state.tool, state.onDisk, found, result);
  if (state.memoryRun) {
    // A file handed over as text is judged by that text only: what ast-grep read of it on disk
    // (a root scan lists it too) is dropped.
    std::erase_if(found, [&](const model::Violation& v) { return state.handed.contains(v.file); });
    started_all = finish_scan(*state.memoryRun, state.tool, state.inMemory, found, result) && started_all;
  }
  if (!started_all) result.ran = false;
  result.violations = filter(std::move(found), *state.config);
  return std::move(result);
}

AstStageResult run_ast_rules(const config::ResolvedConfig& config, const model::Environment& env,
                             const AstTargets& input, AstOptions options) {
  return finish_ast_rules(start_ast_rules(config, env, input, options));
}

}  // namespace tidewall::gate

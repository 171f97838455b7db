/*
 * Runs the checker stage: it picks which copy of the project the checkers read (the working tree
 * or a snapshot of the index), detects each configured checker, runs the available ones on a small
 * thread pool and folds their results into violations, warnings and per-checker outcomes.
 * detect_all runs on the calling thread and yields the job list; run_pool fills one result slot
 * per job index, so results stay in registry order however the threads finish. Every exception
 * from a checker's detect or run is caught and becomes a warning or a failure problem.
 */
#include "checkers/schedule.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "checkers/health.hpp"
#include "checkers/progress_line.hpp"
#include "checkers/snapshot.hpp"
#include "git/git.hpp"

namespace tidewall::checkers {
namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds the runs may take before budget_warning speaks; the warning text spells the
// same figure as ~30s.
constexpr double kBudgetSeconds = 30.0;

// Points into the registry and into config.checkers, so both must outlive the jobs; run_checkers
// keeps them alive for the whole call.
struct Job {
  const CheckerEntry* entry;
  const config::CheckerSettings* settings;
};

struct JobResult {
  RunResult result;
  double seconds = 0;
};

// Must be called inside a catch handler: the bare throw rethrows the exception being handled.
// Empty texts, and any thrown type other than std::exception, std::string or a C string, give
// "unknown panic".
std::string current_exception_cause() {
  try {
    throw;
  } catch (const std::exception& e) {
    if (*e.what() != '\0') return e.what();
  } catch (const std::string& text) {
    if (!text.empty()) return text;
  } catch (const char* text) {
    if (text != nullptr && *text != '\0') return text;
  } catch (...) {
  }
  return "unknown panic";
}

struct Detection {
  std::vector<Job> jobs;
  std::vector<CheckerOutcome> outcomes;
  std::vector<std::string> warnings;
};

Detection detect_all(const config::ResolvedConfig& config, const model::Environment& env,
                     std::span<const CheckerEntry> registry) {
  Detection detection;
  for (const CheckerEntry& entry : registry) {
    auto configured = config.checkers.find(std::string(entry.name));
    // A registry entry missing from the configuration is neither run nor reported: no warning and
    // no outcome.
    if (configured == config.checkers.end()) continue;
    DetectResult found;
    std::optional<std::string> crash;
    try {
      found = entry.detect(CheckerInput{config, env, configured->second, entry.name});
    } catch (...) {
      crash = current_exception_cause();
    }
    // A crashing detect and an unavailable checker both become a warning and an outcome with zero
    // seconds whose message carries the reason; only available checkers become jobs.
    if (crash) {
      detection.warnings.push_back(fmt::format("{} detect crashed: {}", entry.name, *crash));
      detection.outcomes.push_back({std::string(entry.name), false, 0, true, "detect crashed: " + *crash});
    } else if (!found.available) {
      std::string reason = found.reason.value_or("unavailable");
      detection.warnings.push_back(fmt::format("skipped: {} ({})", entry.name, reason));
      detection.outcomes.push_back({std::string(entry.name), false, 0, true, "skipped: " + reason});
    } else {
      // The job keeps the address of the settings inside config.checkers, so that map must not
      // change while jobs exist.
      detection.jobs.push_back({&entry, &configured->second});
    }
  }
  return detection;
}

JobResult run_job(const config::ResolvedConfig& config, const model::Environment& env, const CheckScope& scope,
                  const Job& job, size_t index, ProgressLine* progress) {
  // The job index is the progress-line key, so no two jobs share an entry and the line lists them
  // in registry order.
  if (progress != nullptr) progress->started(index, job.entry->name);
  auto start = Clock::now();
  JobResult out;
  try {
    out.result = job.entry->run(CheckerInput{config, env, *job.settings, job.entry->name}, scope);
  } catch (...) {
    // A crash yields one failure problem and no violations, so the other jobs and the stage carry
    // on.
    out.result =
        RunResult{{}, {Problem::failure(fmt::format("{} crashed: {}", job.entry->name, current_exception_cause()))}};
  }
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (progress != nullptr) progress->finished(index);
  return out;
}

std::vector<JobResult> run_pool(const config::ResolvedConfig& config, const model::Environment& env,
                                const CheckScope& scope, const std::vector<Job>& jobs, ProgressLine* progress) {
  std::vector<JobResult> results(jobs.size());
  // Workers are capped by the job count and floored at one: 3 jobs with concurrency 8 start 3
  // threads, while concurrency 0 or 1 runs every job here on the calling thread.
  size_t workers = std::min<size_t>(jobs.size(), std::max<uint32_t>(1, config.checkerConcurrency));
  if (workers <= 1) {
    for (size_t i = 0; i < jobs.size(); ++i) results[i] = run_job(config, env, scope, jobs[i], i, progress);
    return results;
  }
  std::atomic<size_t> next{0};
  std::mutex slots;
  auto work = [&] {
    // Each worker claims the next index with fetch_add until the counter passes the end, so each
    // job runs exactly once whichever thread takes it.
    for (size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1)) {
      JobResult done = run_job(config, env, scope, jobs[i], i, progress);
      std::lock_guard lock(slots);
      results[i] = std::move(done);
    }
  };
  {
    // Leaving this block joins every jthread, so all slots are filled before results is returned.
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    bool short_of_threads = false;
    for (size_t i = 0; i < workers; ++i) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        short_of_threads = true;
        break;
      }
    }
    // Without all its threads the pool still finishes: the calling thread takes the place of
    // the ones that could not start, so no job is left unrun.
    if (short_of_threads) work();
  }
  return results;
}

// The staged scope judges the index. The checkers read the project where it lies when every
// tracked file's working copy agrees with the index (the common case, one git call to know);
// otherwise they read a snapshot of the index, so that an unstaged edit neither blocks nor excuses
// the commit. Untracked files do not count: they are in neither. When neither can be known or
// made, they read the working tree and a warning says so.
std::optional<IndexSnapshot> index_snapshot(const config::ResolvedConfig& config, const model::Environment& env,
                                            const CheckScope& scope, std::vector<std::string>& warnings) {
  // Only the staged scope can read a snapshot; other scopes read the working tree without a
  // warning.
  if (scope.scope != model::ScanScope::staged) return std::nullopt;
  auto changes = git::worktree_changes(config.repoRoot, env);
  if (!changes) {
    warnings.push_back(fmt::format("checkers read the working tree, which may differ from the staged files: {}",
                                   changes.error().detail));
    return std::nullopt;
  }
  // Working copy and index agree, so the project is read in place.
  if (changes->empty()) return std::nullopt;
  auto snapshot = update_index_snapshot(config, env);
  if (!snapshot) {
    warnings.push_back(fmt::format(
        "checkers read the working tree, which differs from the staged files (snapshot of the index failed: {})",
        snapshot.error().text()));
    return std::nullopt;
  }
  return std::move(*snapshot);
}

}  // namespace

std::optional<std::string> budget_warning(double seconds, std::vector<CheckerTime> times) {
  // Written as a negated comparison so that NaN seconds count as within budget.
  if (!(seconds > kBudgetSeconds)) return std::nullopt;
  std::string warning = fmt::format(
      "commit-tier checkers took {:.0f}s (budget ~30s) — check tsc incremental cache / disable slow checkers", seconds);
  // Descending stable sort, then the first three: a 12s, b 20s, c 5s, d 20s gives "; slowest: b
  // 20s, d 20s, a 12s".
  std::stable_sort(times.begin(), times.end(),
                   [](const CheckerTime& a, const CheckerTime& b) { return a.seconds > b.seconds; });
  constexpr size_t kNamed = 3;
  if (times.size() > kNamed) times.resize(kNamed);
  for (size_t i = 0; i < times.size(); ++i) {
    warning += fmt::format("{}{} {:.0f}s", i == 0 ? "; slowest: " : ", ", times[i].name, times[i].seconds);
  }
  return warning;
}

CheckerStageResult run_checkers(const config::ResolvedConfig& config, const model::Environment& env,
                                const CheckScope& scope, std::span<const CheckerEntry> registry, util::Sink* terminal) {
  CheckerStageResult stage;
  std::optional<config::ResolvedConfig> in_snapshot;
  std::optional<IndexSnapshot> snapshot;
  // The snapshot is only made when at least one registry checker is configured; otherwise no git
  // call is made.
  if (std::any_of(registry.begin(), registry.end(),
                  [&](const CheckerEntry& entry) { return config.checkers.contains(std::string(entry.name)); })) {
    snapshot = index_snapshot(config, env, scope, stage.warnings);
  }
  // With a snapshot, detection and runs see a config that points into it, while path mapping and
  // health below still use the original config.
  if (snapshot) in_snapshot.emplace(snapshot_config(config, *snapshot));
  const config::ResolvedConfig& project = in_snapshot ? *in_snapshot : config;

  Detection detection = detect_all(project, env, registry);
  stage.warnings.insert(stage.warnings.end(), detection.warnings.begin(), detection.warnings.end());

  // Timing starts after detection, so the budget covers only the runs.
  auto start = Clock::now();
  std::vector<JobResult> results;
  {
    // The progress line lives only in this block, so its destructor stops the ticker and erases
    // the line before any warning is built. It is made only with a terminal and at least one job.
    std::optional<ProgressLine> progress;
    if (terminal != nullptr && !detection.jobs.empty()) progress.emplace(*terminal);
    results = run_pool(project, env, scope, detection.jobs, progress ? &*progress : nullptr);
  }
  std::vector<CheckerTime> times;
  // results and detection.jobs share indices, so result i belongs to job i.
  for (size_t i = 0; i < results.size(); ++i) {
    times.push_back({std::string(detection.jobs[i].entry->name), results[i].seconds});
  }
  if (auto slow = budget_warning(std::chrono::duration<double>(Clock::now() - start).count(), std::move(times))) {
    stage.warnings.push_back(*slow);
  }

  std::vector<CheckerOutcome> outcomes = std::move(detection.outcomes);
  for (size_t i = 0; i < results.size(); ++i) {
    std::string name(detection.jobs[i].entry->name);
    RunResult& result = results[i].result;
    // Each outcome starts as a run that did not fail; the first failure-kind problem marks it
    // failed and becomes its message, while every problem, of any kind, also becomes a warning
    // prefixed with the checker name.
    CheckerOutcome outcome{name, true, results[i].seconds, false, std::nullopt};
    for (const Problem& problem : result.problems) {
      stage.warnings.push_back(fmt::format("{}: {}", name, problem.text));
      if (!outcome.failed && problem.kind == Problem::Kind::failure) {
        outcome.failed = true;
        outcome.message = problem.text;
      }
    }
    outcomes.push_back(std::move(outcome));
    for (model::Violation& violation : result.violations) {
      // The engine is set here whatever the checker gave, and files reported inside a snapshot are
      // mapped back to repository paths.
      violation.engine = "checker:" + name;
      if (snapshot) violation.file = repository_path(violation.file, *snapshot, config.repoRoot);
      stage.violations.push_back(std::move(violation));
    }
  }

  // Health is recorded only for staged runs that ask for it, after all outcomes are known, so its
  // warnings come last.
  if (scope.scope == model::ScanScope::staged && scope.recordHealth) {
    std::vector<std::string> off = update_health(config.configDir, outcomes);
    stage.warnings.insert(stage.warnings.end(), off.begin(), off.end());
  }
  return stage;
}

}  // namespace tidewall::checkers

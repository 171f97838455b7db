#include "checkers/schedule.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "checkers/progress_line.hpp"
#include "checkers/registry.hpp"
#include "support/temp_repo.hpp"
#include "unit/checkers/checker_project.hpp"

namespace tidewall::checkers {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::TempDir;

// Registry functions are plain function pointers, so the test checkers talk through this.
struct Board {
  // Guards every field below except arrivals; changed is signalled each time a name is added to
  // finished.
  std::mutex mutex;
  std::condition_variable changed;
  // Runs currently inside gather; peak keeps the highest value seen, which is how the tests count
  // parallel workers.
  int running = 0;
  int peak = 0;
  // The first `together` runs wait at the latch until all of them have started: only that many
  // workers running side by side can get past it.
  int together = 0;
  // Atomic and read outside the mutex, so each gather call gets a distinct arrival number from
  // fetch_add.
  std::atomic<int> arrivals{0};
  // Recreated by reset because a std::latch cannot be reused once it has reached zero.
  std::unique_ptr<std::latch> meeting;
  std::set<std::thread::id> threads;
  // Names in the order gather began them, which the single-worker case compares with registry
  // order.
  std::vector<std::string> started;
  // Names whose run has ended; finish_late waits for an entry to appear here.
  std::set<std::string> finished;

  // With meet 0 no run waits, since a fetch_add result is never below 0, so the latch of one is
  // never used.
  void reset(int meet) {
    std::lock_guard lock(mutex);
    running = peak = 0;
    together = meet;
    arrivals = 0;
    meeting = std::make_unique<std::latch>(std::max(meet, 1));
    threads.clear();
    started.clear();
    finished.clear();
  }
};
// Global and shared by every test, so its state carries over unless reset is called first.
Board board;

// What a stand-in checker is told to do, by the name it runs under; `configure` sets it.
struct Script {
  std::string after = {};  // finish_late waits for this checker
  std::string error = {};  // errors_only reports this text
};
// The transparent std::less<> lets find look a name up without first building a std::string from
// it.
std::map<std::string, Script, std::less<>> scripts;

std::string id_of(const CheckerInput& input) { return std::string(input.name); }

// Builds one finding per checker, tagged with the checker's name so the tests can tell whose slot
// it landed in.
model::Violation finding(const std::string& id) {
  model::Violation v;
  v.ruleId = id + "-rule";
  v.severity = "high";
  v.file = "src/" + id + ".ts";
  v.message = "found by " + id;
  // The stage replaces this with "checker:<name>", as the engine assertions below show.
  v.engine = "left as the checker set it";
  return v;
}

DetectResult available(const CheckerInput&) { return {true, std::nullopt}; }
DetectResult missing_tool(const CheckerInput&) { return {false, "no tool binary"}; }
DetectResult missing_silently(const CheckerInput&) { return {false, std::nullopt}; }
DetectResult detect_throws(const CheckerInput&) { throw std::runtime_error("settings table unreadable"); }
DetectResult detect_throws_int(const CheckerInput&) { throw 42; }

// Meets the others (see Board) and records how many ran at once and on which threads.
RunResult gather(const CheckerInput& input, const CheckScope&) {
  {
    std::lock_guard lock(board.mutex);
    board.started.push_back(id_of(input));
    board.threads.insert(std::this_thread::get_id());
    board.peak = std::max(board.peak, ++board.running);
  }
  // fetch_add returns the previous count, so arrivals 0 to together-1 wait. With together 2 and
  // four jobs, the first two wait until both are in and the last two pass straight through; if
  // fewer than together workers ran at once, the latch would never open and the test would hang.
  if (board.arrivals.fetch_add(1) < board.together) board.meeting->arrive_and_wait();
  std::lock_guard lock(board.mutex);
  // Taken again before leaving so that running falls only after this run has met the others.
  --board.running;
  return RunResult{{finding(id_of(input))}, {}};
}

// Finishes only after the checker named in `after` has finished, so results come in late.
RunResult finish_late(const CheckerInput& input, const CheckScope&) {
  std::unique_lock lock(board.mutex);
  // The script is looked up by the name the checker runs under, so configure must have been called
  // for it.
  const std::string& after = scripts.find(input.name)->second.after;
  // Blocks until the named checker is in finished; with one worker this only returns if that name
  // is already there.
  board.changed.wait(lock, [&] { return board.finished.contains(after); });
  board.finished.insert(id_of(input));
  // Wakes any finish_late run waiting on this checker's name.
  board.changed.notify_all();
  // The note reaches the stage warnings as "first: still slow", prefixed with the checker's name.
  return RunResult{{finding(id_of(input))}, {Problem::note("still slow")}};
}

RunResult finish_now(const CheckerInput& input, const CheckScope&) {
  std::lock_guard lock(board.mutex);
  board.finished.insert(id_of(input));
  board.changed.notify_all();
  return RunResult{{finding(id_of(input))}, {}};
}

RunResult run_throws(const CheckerInput&, const CheckScope&) { throw std::logic_error("index out of range"); }
RunResult run_throws_int(const CheckerInput&, const CheckScope&) { throw 7; }

// Reports the text of its script's `error`, judged by its wording like a tool's own message.
RunResult errors_only(const CheckerInput& input, const CheckScope&) {
  // The error text carries no marker, so whether it counts as an infrastructure failure depends
  // only on how classify_tool_message judges the wording.
  return RunResult{{}, {classify_tool_message(scripts.find(input.name)->second.error)}};
}

// Points the repo root and the .tidewall configuration directory at the temporary directory, so
// health files land inside it.
config::ResolvedConfig config_in(const TempDir& dir, uint32_t concurrency) {
  config::ResolvedConfig config;
  config.repoRoot = dir.str();
  config.configDir = (dir.path() / ".tidewall").string();
  config.roots = {"src"};
  config.checkerConcurrency = concurrency;
  return config;
}

// Enables the checker `name` with its default settings and the stand-in's script.
void configure(config::ResolvedConfig& config, std::string_view name, Script script = {}) {
  // insert_or_assign replaces a script left over from an earlier case with the same name.
  scripts.insert_or_assign(std::string(name), std::move(script));
  // Only names present in config.checkers take part in a run.
  config.checkers[std::string(name)] = config::CheckerSettings{};
}

// Full scope with no file list; the tests show this scope never writes the health file.
const CheckScope kFullScope{model::ScanScope::full, std::nullopt};

// Four gather jobs meet at the latch, so peak and the thread count show how many workers really
// ran side by side.
TEST(RunCheckers, WorkersAreTheSmallerOfJobsAndConcurrency) {
  constexpr std::array<CheckerEntry, 4> kFour = {
      {{"c1", available, gather}, {"c2", available, gather}, {"c3", available, gather}, {"c4", available, gather}}};
  struct Case {
    std::string_view name;
    uint32_t concurrency;
    size_t jobs;
    // Also the latch size passed to reset, so a wrong worker count either hangs or lowers peak.
    int want_workers;  // the first this many runs meet, so they must run side by side
    bool want_calling_thread;
  };
  const Case cases[] = {
      {"three jobs, three workers", 3, 3, 3, false},   {"more workers than jobs", 8, 3, 3, false},
      {"two workers share four jobs", 2, 4, 2, false}, {"one worker is the calling thread", 1, 3, 1, true},
      {"zero counts as one", 0, 3, 1, true},
  };
  // Each case gets a fresh directory and config; the board is reset per case because it is global.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    config::ResolvedConfig config = config_in(dir, c.concurrency);
    // Configures c1 to cN in registry order; the rest of kFour stays unconfigured and must not
    // run.
    for (size_t i = 0; i < c.jobs; ++i) configure(config, kFour[i].name);
    board.reset(c.want_workers);

    CheckerStageResult stage = run_checkers(config, kEnv, kFullScope, kFour);

    EXPECT_EQ(board.peak, c.want_workers);
    // Equal to the worker count: with 3 jobs and concurrency 8 only 3 distinct threads may appear.
    EXPECT_EQ(board.threads.size(), static_cast<size_t>(c.want_workers)) << "no more threads than workers";
    // Concurrency 1 and 0 must run on the calling thread itself, while larger counts must use
    // other threads.
    EXPECT_EQ(board.threads.contains(std::this_thread::get_id()), c.want_calling_thread);
    if (c.want_calling_thread) {
      EXPECT_EQ(board.threads.size(), 1u);
      EXPECT_EQ(board.started, (std::vector<std::string>{"c1", "c2", "c3"})) << "one by one in registry order";
    }
    ASSERT_EQ(stage.violations.size(), c.jobs) << "every job's result reaches its slot";
    // Slot i holds c(i+1)'s finding, and the engine the checker set is replaced by "checker:" plus
    // its name.
    for (size_t i = 0; i < c.jobs; ++i) EXPECT_EQ(stage.violations[i].engine, fmt::format("checker:c{}", i + 1));
    EXPECT_TRUE(stage.warnings.empty());
  }
}

// With two workers, first starts and blocks until second finishes, so second's result is always
// ready first.
TEST(RunCheckers, ResultsFollowTheRegistryNotTheFinishingOrder) {
  // "first" cannot finish before "second", yet its findings and warnings come first.
  constexpr std::array<CheckerEntry, 3> kRegistry = {
      {{"first", available, finish_late}, {"second", available, finish_now}, {"unconfigured", available, finish_now}}};
  TempDir dir;
  config::ResolvedConfig config = config_in(dir, 2);
  configure(config, "first", {.after = "second"});
  configure(config, "second");
  // No latch meeting here; only finished drives the ordering.
  board.reset(0);

  CheckerStageResult stage = run_checkers(config, kEnv, kFullScope, kRegistry);

  ASSERT_EQ(stage.violations.size(), 2u);
  EXPECT_EQ(stage.violations[0].ruleId, "first-rule");
  EXPECT_EQ(stage.violations[0].engine, "checker:first");
  EXPECT_EQ(stage.violations[1].ruleId, "second-rule");
  EXPECT_EQ(stage.violations[1].engine, "checker:second");
  EXPECT_EQ(stage.warnings, std::vector<std::string>{"first: still slow"});
  // unconfigured is in the registry but not in config.checkers, so finish_now never records it.
  EXPECT_FALSE(board.finished.contains("unconfigured")) << "only configured checkers take part";
}

// Detection problems and run crashes become warnings while diff-shape, the one healthy checker,
// still reports its finding.
TEST(RunCheckers, CrashesAndSkipsBecomeWarningsWhileTheOthersRun) {
  constexpr std::array<CheckerEntry, 7> kRegistry = {{
      {"tsc", missing_tool, finish_now},
      {"knip", detect_throws, finish_now},
      {"jscpd", available, run_throws},
      {"depcruise", missing_silently, finish_now},
      {"seamprobe", detect_throws_int, finish_now},
      {"type-coverage", available, run_throws_int},
      {"diff-shape", available, finish_now},
  }};
  // Concurrency 1 and 3 cover both the calling-thread path and the worker-thread path.
  for (uint32_t concurrency : {1u, 3u}) {
    SCOPED_TRACE(concurrency);
    TempDir dir;
    config::ResolvedConfig config = config_in(dir, concurrency);
    for (const CheckerEntry& entry : kRegistry) configure(config, entry.name);
    board.reset(0);

    CheckerStageResult stage = run_checkers(config, kEnv, kFullScope, kRegistry);

    // All detection warnings come first in registry order, then the run crashes: jscpd comes
    // before depcruise in the registry yet after it here. A detector without a reason reads
    // "(unavailable)", and a thrown int reads "unknown panic".
    EXPECT_EQ(stage.warnings, (std::vector<std::string>{
                                  "skipped: tsc (no tool binary)",
                                  "knip detect crashed: settings table unreadable",
                                  "skipped: depcruise (unavailable)",
                                  "seamprobe detect crashed: unknown panic",
                                  "jscpd: jscpd crashed: index out of range",
                                  "type-coverage: type-coverage crashed: unknown panic",
                              }));
    ASSERT_EQ(stage.violations.size(), 1u);
    EXPECT_EQ(stage.violations[0].engine, "checker:diff-shape");
    // A full-scope run creates no .tidewall directory, so no health file and no cache.
    EXPECT_FALSE(dir.exists(".tidewall")) << "only the staged scope keeps health";
  }
}

// Strictly above 30 seconds warns, and the total is rounded to whole seconds: 30.4 shows as 30 and
// 45.6 as 46.
TEST(BudgetWarning, AppearsAboveThirtySecondsInWholeSeconds) {
  struct Case {
    double seconds;
    std::optional<std::string> want;
  };
  const std::string tail = "s (budget ~30s) — check tsc incremental cache / disable slow checkers";
  const Case cases[] = {
      {12.0, std::nullopt},
      {30.0, std::nullopt},
      {30.4, "commit-tier checkers took 30" + tail},
      {45.6, "commit-tier checkers took 46" + tail},
      {125.2, "commit-tier checkers took 125" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    // 12.0 and exactly 30.0 yield nullopt, so 30 itself is within the budget.
    EXPECT_EQ(budget_warning(c.seconds), c.want);
  }
}

TEST(BudgetWarning, NamesUpToThreeSlowestCheckersSlowestFirst) {
  const std::string head =
      "commit-tier checkers took 41s (budget ~30s) — check tsc incremental cache / disable slow checkers";
  struct Case {
    std::string_view name;
    std::vector<CheckerTime> times;
    std::string want;
  };
  const Case cases[] = {
      {"one checker", {{"tsc", 40.6}}, head + "; slowest: tsc 41s"},
      {"sorted by time, only three",
       {{"knip", 12.2}, {"tsc", 38.9}, {"jscpd", 0.4}, {"depcruise", 20.5}},
       head + "; slowest: tsc 39s, depcruise 20s, knip 12s"},
      {"equal times keep the registry order", {{"tsc", 20.0}, {"knip", 20.0}}, head + "; slowest: tsc 20s, knip 20s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(budget_warning(41.0, c.times), c.want);
  }
  // Checker times do not cause a warning on their own; the total must still exceed 30.
  EXPECT_EQ(budget_warning(29.0, {{"tsc", 29.0}}), std::nullopt);
}

// The map is keyed by start index, so names come out in start order whatever their slots.
TEST(ProgressText, NamesTheRunningCheckersInStartOrderWithinOneRow) {
  struct Case {
    std::string_view name;
    std::map<size_t, std::string> running;
    double seconds;
    std::string want;
  };
  const Case cases[] = {
      {"one", {{0, "tsc"}}, 0.2, "tidewall: checkers running — tsc (0s)"},
      {"whole seconds elapsed", {{0, "tsc"}, {3, "jscpd"}}, 12.9, "tidewall: checkers running — tsc, jscpd (12s)"},
      {"cut to one row",
       {{0, "tsc"}, {1, "knip"}, {2, "jscpd"}, {3, "depcruise"}, {4, "seamprobe"}, {5, "type-coverage"}},
       125,
       "tidewall: checkers running — tsc, knip, jscpd, depcruise, seamprobe, type-co..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(progress_text(c.running, c.seconds), c.want);
  }
}

// The drawn text must start with carriage return plus the erase-line escape and end with the same
// pair, leaving the row empty.
TEST(RunCheckers, ATerminalGetsALiveLineThatIsErasedBeforeTheStageReturns) {
  constexpr std::array<CheckerEntry, 2> kRegistry = {
      {{"first", available, finish_late}, {"second", available, finish_now}}};
  for (uint32_t concurrency : {1u, 2u}) {
    SCOPED_TRACE(concurrency);
    TempDir dir;
    config::ResolvedConfig config = config_in(dir, concurrency);
    // With one worker first runs before second, so waiting for second would hang; it waits on ""
    // instead.
    configure(config, "first", {.after = concurrency == 1 ? "" : "second"});
    configure(config, "second");
    board.reset(0);
    // Makes first's wait on "" return at once in the one-worker case.
    if (concurrency == 1) board.finished.insert("");
    util::StringSink terminal;

    // Passing a sink makes run_checkers draw the progress row into it.
    CheckerStageResult stage = run_checkers(config, kEnv, kFullScope, kRegistry, &terminal);

    const std::string& drawn = terminal.text();
    // rfind at position 0 checks only for a prefix: the first drawing begins with the erase
    // sequence and the progress text.
    EXPECT_EQ(drawn.rfind("\r\x1b[2Ktidewall: checkers running — ", 0), 0u) << drawn;
    EXPECT_NE(drawn.find("first"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("second"), std::string::npos) << drawn;
    ASSERT_GE(drawn.size(), 5u);
    EXPECT_EQ(drawn.substr(drawn.size() - 5), "\r\x1b[2K") << "the row is left empty for the report";
    // Redrawing uses carriage returns only, so no newline may appear anywhere in the output.
    EXPECT_EQ(drawn.find('\n'), std::string::npos) << "never more than one row";
    EXPECT_EQ(stage.violations.size(), 2u);
  }

  // Without a terminal, and with no checker to run, nothing is drawn.
  TempDir dir;
  // No checker is configured in this config, so the stage has nothing to show.
  config::ResolvedConfig config = config_in(dir, 2);
  util::StringSink terminal;
  run_checkers(config, kEnv, kFullScope, kRegistry, &terminal);
  EXPECT_EQ(terminal.text(), "");
}

// Reads the health file of a staged run back as JSON.
nlohmann::json health_of(const TempDir& dir) {
  // allow_exceptions is false, so bad JSON gives a discarded value instead of throwing, and the
  // EXPECT flags it.
  auto doc = nlohmann::json::parse(dir.read(".tidewall/cache/checker-health.json"), nullptr, false);
  EXPECT_FALSE(doc.is_discarded());
  return doc;
}

// tsc is skipped every time, knip reports an infrastructure error and jscpd a plain warning; the
// health file tracks which of these count as failures across runs.
TEST(RunCheckers, StagedRunsCountInfrastructureFailuresUntilACheckerIsOff) {
  constexpr std::array<CheckerEntry, 3> kRegistry = {
      {{"tsc", missing_tool, finish_now}, {"knip", available, errors_only}, {"jscpd", available, errors_only}}};
  testing::TempRepo dir;  // the staged scope compares the working tree with the index
  config::ResolvedConfig config = config_in(dir, 2);
  configure(config, "tsc");
  configure(config, "knip", {.error = "knip JSON parse error: unexpected end of input"});
  configure(config, "jscpd", {.error = "using PATH binary (version not pinned)"});
  // A staged scope with one file is what makes the stage read and write the health file.
  const CheckScope staged{model::ScanScope::staged, std::vector<std::string>{"src/a.ts"}};

  CheckerStageResult first = run_checkers(config, kEnv, staged, kRegistry);
  EXPECT_EQ(first.warnings, (std::vector<std::string>{
                                "skipped: tsc (no tool binary)",
                                "knip: knip JSON parse error: unexpected end of input",
                                "jscpd: using PATH binary (version not pinned)",
                            }));
  // The cache directory gets a .gitignore of "*", so the health file stays out of version control.
  EXPECT_EQ(dir.read(".tidewall/cache/.gitignore"), "*\n");

  CheckerStageResult second = run_checkers(config, kEnv, staged, kRegistry);
  // Three per-checker warnings plus two CHECKER OFF lines, which come after them in registry
  // order.
  ASSERT_EQ(second.warnings.size(), 5u);
  // From the second consecutive failure on, the checker is reported as off, and its last error is
  // quoted in the warning.
  EXPECT_EQ(second.warnings[3],
            "CHECKER OFF: tsc infra-failed 2 consecutive commit runs — its checks are NOT gating (fail-open). "
            "Last error: skipped: no tool binary");
  EXPECT_EQ(second.warnings[4],
            "CHECKER OFF: knip infra-failed 2 consecutive commit runs — its checks are NOT gating (fail-open). "
            "Last error: knip JSON parse error: unexpected end of input");

  nlohmann::json health = health_of(dir);
  EXPECT_EQ(health["version"], 1);
  EXPECT_EQ(health["checkers"]["tsc"]["consecutiveFailures"], 2);
  // A skipped checker counts a failure but has no run time and no success time recorded.
  EXPECT_FALSE(health["checkers"]["tsc"].contains("lastDurationSeconds")) << "a skipped checker did not run";
  EXPECT_FALSE(health["checkers"]["tsc"].contains("lastOk"));
  EXPECT_TRUE(health["checkers"]["knip"]["lastDurationSeconds"].is_number());
  // jscpd's version warning is judged a note, so its runs count as good and its count stays at 0.
  EXPECT_EQ(health["checkers"]["jscpd"]["consecutiveFailures"], 0) << "a plain warning is a good run";
  EXPECT_TRUE(health["checkers"]["jscpd"]["lastOk"].is_string());

  // The tool comes back: the count resets, the memory of the last failure stays.
  scripts["knip"].error = "version not pinned";
  // Captured before the third run so the test can show that the timestamp of the last failure is
  // not overwritten.
  std::string last_failure = health["checkers"]["knip"]["lastFailure"];
  CheckerStageResult third = run_checkers(config, kEnv, staged, kRegistry);
  // tsc is still missing, so its count rises to 3 and its CHECKER OFF line is now the last
  // warning.
  EXPECT_TRUE(third.warnings.back().starts_with("CHECKER OFF: tsc infra-failed 3 consecutive"))
      << third.warnings.back();
  health = health_of(dir);
  EXPECT_EQ(health["checkers"]["tsc"]["consecutiveFailures"], 3);
  EXPECT_EQ(health["checkers"]["knip"]["consecutiveFailures"], 0);
  EXPECT_EQ(health["checkers"]["knip"]["lastError"], "knip JSON parse error: unexpected end of input");
  EXPECT_EQ(health["checkers"]["knip"]["lastFailure"], last_failure);
  EXPECT_TRUE(health["checkers"]["knip"]["lastOk"].is_string());
}

// file and full scopes must leave no health file, even though tsc fails detection in both.
TEST(RunCheckers, OnlyTheStagedScopeTouchesTheHealthFile) {
  constexpr std::array<CheckerEntry, 1> kRegistry = {{{"tsc", missing_tool, finish_now}}};
  TempDir dir;
  config::ResolvedConfig config = config_in(dir, 3);
  configure(config, "tsc");
  // Both non-staged scopes are given a file list, so the list alone does not trigger health
  // tracking.
  for (model::ScanScope scope : {model::ScanScope::file, model::ScanScope::full}) {
    run_checkers(config, kEnv, CheckScope{scope, std::vector<std::string>{"src/a.ts"}}, kRegistry);
  }
  EXPECT_FALSE(dir.exists(".tidewall/cache/checker-health.json"));

  // Without any configured checker a staged run still writes the file, keeping old entries.
  config.checkers.clear();
  dir.write(".tidewall/cache/checker-health.json",
            R"({"version": 1, "checkers": {"knip": {"consecutiveFailures": 4, "lastError": "gone"}}})");
  CheckerStageResult stage =
      run_checkers(config, kEnv, CheckScope{model::ScanScope::staged, std::vector<std::string>{"src/a.ts"}}, kRegistry);
  EXPECT_TRUE(stage.warnings.empty());
  // Existing entries are kept as they are, and the file is written as JSON indented by two spaces
  // with a final newline.
  EXPECT_EQ(dir.read(".tidewall/cache/checker-health.json"),
            "{\n  \"version\": 1,\n  \"checkers\": {\n    \"knip\": {\n      \"consecutiveFailures\": 4,\n"
            "      \"lastError\": \"gone\"\n    }\n  }\n}\n");

  // The next such run finds the file saying exactly that, and leaves it as it is (no new file).
  struct stat before {};
  ASSERT_EQ(::stat((dir.path() / ".tidewall/cache/checker-health.json").c_str(), &before), 0);
  run_checkers(config, kEnv, CheckScope{model::ScanScope::staged, std::vector<std::string>{"src/a.ts"}}, kRegistry);
  struct stat after {};
  ASSERT_EQ(::stat((dir.path() / ".tidewall/cache/checker-health.json").c_str(), &after), 0);
  // The same inode shows the file was neither replaced nor recreated when its content already
  // matched.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// Each block breaks the health file in another way, and the stage must still return the same skip
// warning.
TEST(RunCheckers, HealthTroubleNeverStopsTheStage) {
  constexpr std::array<CheckerEntry, 1> kRegistry = {{{"tsc", missing_tool, finish_now}}};
  const CheckScope staged{model::ScanScope::staged, std::vector<std::string>{"src/a.ts"}};
  const std::string skipped = "skipped: tsc (no tool binary)";

  {
    SCOPED_TRACE("malformed file restarts from empty");
    testing::TempRepo dir;  // the staged scope compares the working tree with the index
    config::ResolvedConfig config = config_in(dir, 3);
    configure(config, "tsc");
    // The JSON is cut off mid-value, so it cannot be parsed and the count starts again from empty
    // at 1.
    dir.write(".tidewall/cache/checker-health.json", R"({"version": 1, "checkers": {"tsc": {"consecutiveFailures": )");
    EXPECT_EQ(run_checkers(config, kEnv, staged, kRegistry).warnings, std::vector<std::string>{skipped});
    EXPECT_EQ(health_of(dir)["checkers"]["tsc"]["consecutiveFailures"], 1);
  }
  {
    SCOPED_TRACE("unwritable file is left alone");
    testing::TempRepo dir;  // the staged scope compares the working tree with the index
    config::ResolvedConfig config = config_in(dir, 3);
    configure(config, "tsc");
    // A directory in place of the health file cannot be written to; the stage leaves it there and
    // warns nothing extra.
    fs::create_directories(dir.path() / ".tidewall/cache/checker-health.json");
    EXPECT_EQ(run_checkers(config, kEnv, staged, kRegistry).warnings, std::vector<std::string>{skipped});
    EXPECT_TRUE(fs::is_directory(dir.path() / ".tidewall/cache/checker-health.json"));
  }
  {
    SCOPED_TRACE("no cache directory: no health and no CHECKER OFF");
    testing::TempRepo dir;  // the staged scope compares the working tree with the index
    config::ResolvedConfig config = config_in(dir, 3);
    configure(config, "tsc");
    // .tidewall is a plain file, so no cache directory can exist beneath it.
    dir.write(".tidewall", "a file, not a directory");
    // Three runs exceed the two-failure threshold, yet no CHECKER OFF appears because no failure
    // count could be kept.
    for (int run = 0; run < 3; ++run) {
      EXPECT_EQ(run_checkers(config, kEnv, staged, kRegistry).warnings, std::vector<std::string>{skipped});
    }
  }
}

// Uses the real default registry, with only diff-shape configured so no other checker takes part.
TEST(RunCheckers, DefaultRegistryRunsDiffShapeLast) {
  testing::TempRepo dir;  // the staged scope compares the working tree with the index
  config::ResolvedConfig config = config_in(dir, 3);
  config.roots = {"src"};
  // With maxDirs 0, the single staged file src/ui/a.ts is enough to produce one mixed-concerns
  // finding.
  config.checkers["diff-shape"] = config::CheckerSettings{.diffShape = {.maxDirs = 0}};
  const CheckScope staged{model::ScanScope::staged, std::vector<std::string>{"src/ui/a.ts"}};

  CheckerStageResult stage = run_checkers(config, kEnv, staged, default_registry());

  ASSERT_EQ(stage.violations.size(), 1u);
  EXPECT_EQ(stage.violations[0].ruleId, "diff-shape-mixed-concerns");
  EXPECT_EQ(stage.violations[0].engine, "checker:diff-shape");
  EXPECT_TRUE(stage.warnings.empty());
  nlohmann::json entry = health_of(dir)["checkers"]["diff-shape"];
  EXPECT_EQ(entry["consecutiveFailures"], 0);
  // The lastOk timestamp ends in ".000Z", with a zero millisecond field.
  EXPECT_TRUE(entry["lastOk"].get<std::string>().ends_with(".000Z"));
}

}  // namespace
}  // namespace tidewall::checkers

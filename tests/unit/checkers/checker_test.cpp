/*
 * Tests the helpers every checker shares and how each checker applies a timeout.
 * classify_tool_message sorts a tool's message into an infrastructure failure or a note and keeps
 * the text as given. run_failure words why a spawned tool did not end normally. The last test runs
 * each registered tool checker against a shell script that sleeps, with a 1 ms limit, so each one
 * must cut the run and report exactly one failure.
 */
#include "checkers/checker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "checkers/registry.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "unit/checkers/checker_project.hpp"

namespace tidewall::checkers {
namespace {

using std::chrono::milliseconds;

TEST(ClassifyToolMessage, FailureWordsMarkAnInfrastructureFailure) {
  struct Case {
    std::string_view text;
    Problem::Kind want;
  };
  // Matching is case-sensitive and bare "failed" needs its colon. The failure cases hold
  // "failed:", "crashed", "killed by signal" and "parse error", while "FAILED" and "failed"
  // without a colon stay notes.
  constexpr Case kCases[] = {
      {"scanner failed: cannot open src", Problem::Kind::failure},
      {"worker crashed", Problem::Kind::failure},
      {"parser killed by signal 9", Problem::Kind::failure},
      {"rules JSON parse error: expected value", Problem::Kind::failure},
      {"3 files skipped (too large)", Problem::Kind::note},
      {"the rule FAILED to load", Problem::Kind::note},  // the words are matched as written
      {"failed without a colon", Problem::Kind::note},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Problem problem = classify_tool_message(std::string(c.text));
    EXPECT_EQ(problem.kind, c.want);
    EXPECT_EQ(problem.text, c.text);
  }
}

TEST(RunFailure, NamesWhyARunDidNotEndNormally) {
  // 5000 ms prints as "5s" and 2500 ms as "2.5s", so the limit is shown in seconds with no
  // trailing zeros.
  const config::CheckerSettings limited{.timeout = milliseconds(5000)};
  tools::ToolOutput not_started;
  not_started.spawnError = "Permission denied";
  tools::ToolOutput timed_out;
  timed_out.spawned = true;
  timed_out.timedOut = true;
  timed_out.signal = 9;
  tools::ToolOutput killed;
  killed.spawned = true;
  killed.signal = 11;
  tools::ToolOutput exited;
  exited.spawned = true;
  exited.exitCode = 2;

  // A spawn error is reported as its text. A timeout wins over the kill signal that ended the run,
  // so signal 9 is not named.
  EXPECT_EQ(run_failure("jscpd", not_started, limited), Problem::failure("jscpd failed: Permission denied"));
  EXPECT_EQ(run_failure("tsc(tsconfig.json)", timed_out, limited),
            Problem::failure("tsc(tsconfig.json) failed: timed out after 5s"));
  EXPECT_EQ(run_failure("type-coverage", killed, limited),
            Problem::failure("type-coverage failed: killed by signal 11"));
  EXPECT_EQ(run_failure("jscpd", exited, limited), std::nullopt) << "a non-zero exit is data, not a failure";
  EXPECT_EQ(run_failure("knip", timed_out, {.timeout = milliseconds(2500)}),
            Problem::failure("knip failed: timed out after 2.5s"));
}

// Every checker that starts a tool hands it the timeout of its settings and reports the cut run as
// a failure in its own wording. The limit is one millisecond, so the stand-in never gets to answer.
TEST(CheckerTimeout, EveryCheckerStopsItsToolAtTheLimit) {
  struct Case {
    std::string_view checker;
    std::string_view tool;   // where the stand-in goes, under the root
    std::string_view extra;  // another file the checker needs, or empty
    std::string_view want;
  };
  constexpr Case kCases[] = {
      {"tsc", "node_modules/.bin/tsc", "", "tsc(tsconfig.json) failed: timed out after 0.001s"},
      {"knip", "node_modules/.bin/knip", "", "knip failed: timed out after 0.001s"},
      {"jscpd", "node_modules/.bin/jscpd", "", "jscpd failed: timed out after 0.001s"},
      {"depcruise", "node_modules/.bin/depcruise", ".tidewall/depcruise.cjs",
       "depcruise failed: timed out after 0.001s"},
      {"seamprobe", "probe", "", "seamprobe failed: timed out after 0.001s"},
      {"type-coverage", "node_modules/.bin/type-coverage", "", "type-coverage failed: timed out after 0.001s"},
  };
  // The seamprobe binary path "probe" is where its script is written under the root. A 1 ms limit
  // prints as "0.001s".
  const config::CheckerSettings settings{.timeout = milliseconds(1), .seamprobe = {.bin = "probe"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.checker);
    testing::TempDir dir;
    // exec turns the shell into sleep itself, so the signal sent at the timeout reaches the
    // sleeping process directly.
    testing::write_script(dir, c.tool, "#!/bin/sh\nexec sleep 30\n");
    // Depcruise needs its configuration file under .tidewall before it will run the tool.
    if (!c.extra.empty()) dir.write(c.extra, "module.exports = {};\n");
    const CheckerEntry* entry = nullptr;
    // Finds the checker by name in the default registry. If none matches, entry stays null and the
    // ASSERT below stops the case.
    for (const CheckerEntry& e : default_registry()) {
      if (e.name == c.checker) entry = &e;
    }
    ASSERT_NE(entry, nullptr);
    RunResult result = entry->run(CheckerInput{testing::project_config(dir.path()), kEnv, settings}, CheckScope{});
    EXPECT_TRUE(result.violations.empty());
    EXPECT_EQ(result.problems, std::vector<Problem>{Problem::failure(std::string(c.want))});
  }
}

}  // namespace
}  // namespace tidewall::checkers

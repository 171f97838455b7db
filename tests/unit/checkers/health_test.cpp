/*
 * Tests the checker health file. Reading accepts an entry as an object or as a positional array,
 * and any malformed piece makes the whole file read as empty. Writing produces indented JSON that
 * leaves absent members out. apply_outcomes counts consecutive failures per checker and returns a
 * warning once a checker has failed two runs in a row. health_time_stamp turns milliseconds into a
 * stamp at whole-second precision.
 */
#include "checkers/health.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::checkers {
namespace {

using testing::TempDir;

TEST(ReadHealth, AcceptsBothEntryFormsAndRestartsOnAnythingElse) {
  // Field order, shared with the array form: consecutive failures, last ok, last failure, last
  // error, last duration in seconds.
  CheckerHealthEntry full{3, "2025-01-01T00:00:00.000Z", "2025-01-02T00:00:00.000Z", "tsc failed: boom", 1.5};
  struct Case {
    std::string_view name;
    std::string_view text;
    std::optional<CheckerHealthEntry> want_tsc;  // absent: the file reads as empty
  };
  // Rejected entries include a count that is negative or at least 2^32, an array of fewer than
  // five elements, a non-string error, a missing version and a non-object checkers member. A null
  // duration reads as absent, and absent members take their defaults.
  const Case cases[] = {
      {"object entry",
       R"({"version": 1, "checkers": {"tsc": {"consecutiveFailures": 3, "lastOk": "2025-01-01T00:00:00.000Z",
          "lastFailure": "2025-01-02T00:00:00.000Z", "lastError": "tsc failed: boom", "lastDurationSeconds": 1.5}}})",
       full},
      {"array entry",
       R"({"version": 1, "checkers": {"tsc": [3, "2025-01-01T00:00:00.000Z", "2025-01-02T00:00:00.000Z",
          "tsc failed: boom", 1.5]}})",
       full},
      {"members default", R"({"version": 1, "checkers": {"tsc": {"lastDurationSeconds": null}}})",
       CheckerHealthEntry{}},
      {"count is negative", R"({"version": 1, "checkers": {"tsc": {"consecutiveFailures": -1}}})", std::nullopt},
      {"count beyond 32 bits", R"({"version": 1, "checkers": {"tsc": {"consecutiveFailures": 4294967296}}})",
       std::nullopt},
      {"array too short", R"({"version": 1, "checkers": {"tsc": [3, null, null, null]}})", std::nullopt},
      {"text of the wrong kind", R"({"version": 1, "checkers": {"tsc": {"lastError": 5}}})", std::nullopt},
      {"version missing", R"({"checkers": {"tsc": {}}})", std::nullopt},
      {"checkers not an object", R"({"version": 1, "checkers": []})", std::nullopt},
      {"not JSON", "{\"version\": 1,", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("checker-health.json", c.text);
    HealthFile health = read_health(dir.path() / "checker-health.json");
    // One bad entry discards the whole file, not just the tsc entry.
    if (!c.want_tsc) {
      EXPECT_TRUE(health.checkers.empty());
      continue;
    }
    ASSERT_EQ(health.checkers.count("tsc"), 1u);
    EXPECT_EQ(health.checkers.at("tsc"), *c.want_tsc);
  }
  TempDir dir;
  // A missing file reads as empty instead of failing.
  EXPECT_TRUE(read_health(dir.path() / "missing.json").checkers.empty());
}

TEST(HealthJson, WritesMembersInOrderAndLeavesAbsentOnesOut) {
  HealthFile health;
  // Version 7 is set but the text must start with version 1. The infinite duration must come out
  // as null, since JSON has no infinity. Unset optional members are not written.
  health.version = 7;
  health.checkers["tsc"] = {2, std::nullopt, "2025-01-02T00:00:00.000Z", "skipped: no tsc binary (local or PATH)",
                            std::nullopt};
  health.checkers["knip"] = {0, "2025-01-02T00:00:00.000Z", std::nullopt, std::nullopt,
                             std::numeric_limits<double>::infinity()};
  std::string text = health_json(health);
  const std::string knip =
      "\"knip\": {\n      \"consecutiveFailures\": 0,\n      \"lastOk\": \"2025-01-02T00:00:00.000Z\",\n"
      "      \"lastDurationSeconds\": null\n    }";
  const std::string tsc =
      "\"tsc\": {\n      \"consecutiveFailures\": 2,\n      \"lastFailure\": \"2025-01-02T00:00:00.000Z\",\n"
      "      \"lastError\": \"skipped: no tsc binary (local or PATH)\"\n    }";
  EXPECT_NE(text.find(knip), std::string::npos) << text;
  EXPECT_NE(text.find(tsc), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"checkers\": {\n")) << text;
  EXPECT_TRUE(text.ends_with("}\n"));

  // What was written reads back, a null duration as absent.
  TempDir dir;
  // Writing and reading back round-trips tsc exactly, while knip's null duration comes back
  // absent.
  ASSERT_TRUE(write_health(dir.path() / "h.json", health));
  HealthFile back = read_health(dir.path() / "h.json");
  EXPECT_EQ(back.checkers.at("tsc"), health.checkers.at("tsc"));
  EXPECT_EQ(back.checkers.at("knip").lastDurationSeconds, std::nullopt);
}

TEST(ApplyOutcomes, CountsFailuresAndWarnsFromTheSecondInARow) {
  HealthFile health;
  health.checkers["other"] = {5, std::nullopt, std::nullopt, "old", std::nullopt};
  // Both outcomes count as failures. Knip's has no error text, so its warning says "unknown".
  std::vector<CheckerOutcome> outcomes = {
      {"tsc", false, 0, true, "skipped: no tsc binary (local or PATH)"},
      {"knip", true, 2.25, true, std::nullopt},
  };
  // After S1 each count is 1 and nothing is returned. S2 takes them to 2, and both warn. The stamp
  // argument is stored as lastFailure.
  EXPECT_TRUE(apply_outcomes(health, outcomes, "S1").empty());
  std::vector<std::string> warnings = apply_outcomes(health, outcomes, "S2");
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "CHECKER OFF: tsc infra-failed 2 consecutive commit runs — its checks are NOT gating "
                          "(fail-open). Last error: skipped: no tsc binary (local or PATH)",
                          "CHECKER OFF: knip infra-failed 2 consecutive commit runs — its checks are NOT gating "
                          "(fail-open). Last error: unknown",
                      }));
  EXPECT_EQ(health.checkers.at("knip").lastDurationSeconds, 2.25);
  EXPECT_EQ(health.checkers.at("knip").lastFailure, "S2");
  // A checker absent from the outcomes keeps its count of 5 untouched.
  EXPECT_EQ(health.checkers.at("other").consecutiveFailures, 5u) << "checkers that did not take part stay";
}

TEST(HealthTimeStamp, IsTheSecondOfTheClockWithZeroMilliseconds) {
  struct Case {
    int64_t millis;
    std::string_view want;
  };
  // The two stamps 1709622489123 and 1709622489999 fall in the same second and give one stamp, so
  // milliseconds are cut, not rounded, and always print as .000. A negative value is expected to
  // clamp to the epoch.
  constexpr Case kCases[] = {
      {1709622489123, "2024-03-05T07:08:09.000Z"},
      {1709622489999, "2024-03-05T07:08:09.000Z"},
      {0, "1970-01-01T00:00:00.000Z"},
      {-5, "1970-01-01T00:00:00.000Z"},
  };
  for (const Case& c : kCases) EXPECT_EQ(health_time_stamp(c.millis), c.want) << c.millis;
}

}  // namespace
}  // namespace tidewall::checkers
